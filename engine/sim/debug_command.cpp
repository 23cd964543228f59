#include "engine/sim/debug_command.h"

#include <algorithm>
#include <string>
#include <vector>

#include "json/text/json_quote.h"

namespace hv::engine {

namespace {

// A key written for the argument messages: in double quotes, with quotes,
// backslashes and control characters escaped.
std::string key_text(std::string_view key) { return json::json_quote(key); }

std::vector<std::string_view> sorted_keys(const json::Value& object) {
  std::vector<std::string_view> keys;
  for (const json::Member& m : object.members()) keys.push_back(m.name());
  std::sort(keys.begin(), keys.end());
  return keys;
}

Result<std::vector<Breakpoint>> read_breakpoints(const json::Value& list) {
  if (!list.is_array()) return fail("break must be a list like [{\"file\":\"scripts/game.luau\",\"line\":12}]");
  std::vector<Breakpoint> out;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const json::Value& e = list[i];
    const std::string at = "break[" + std::to_string(i) + "]";
    const std::string file_text = at + " needs \"file\", a script path";
    if (!e.is_object()) return fail(at + " must be an object with file and line");
    if (e.empty()) return fail(file_text);
    for (std::string_view k : sorted_keys(e))
      if (k != "file" && k != "line") return fail("unknown argument " + key_text(k) + " in " + at + "; known: file, line");
    const json::Value* file = e.find("file");
    if (!file || !file->is_string() || file->as_string().empty()) return fail(file_text);
    const json::Value* line = e.find("line");
    if (!line || line->kind() != json::Kind::PosInt || line->number().u == 0 || line->number().u > 4294967295ull)
      return fail(at + " needs \"line\", a whole number from 1");
    out.push_back({std::string(file->as_string()), uint32_t(line->number().u)});
  }
  return out;
}

std::optional<uint8_t> action_code(const json::Value& v) {
  if (!v.is_string()) return std::nullopt;
  const std::string_view s = v.as_string();
  if (s == "continue") return kResumeContinue;
  if (s == "over") return kResumeOver;
  if (s == "into") return kResumeInto;
  if (s == "out") return kResumeOut;
  return std::nullopt;
}

}  // namespace

Result<json::Value> set_breakpoints(DebugGate& gate, const json::Value& args) {
  if (args.is_object()) {
    for (std::string_view k : sorted_keys(args))
      if (k != "action" && k != "break" && k != "cmd")
        return fail("unknown argument " + key_text(k) + " for debug; known: break, action");
    if (const json::Value* list = args.find("break"); list && !list->is_null()) {
      Result<std::vector<Breakpoint>> breakpoints = read_breakpoints(*list);
      if (!breakpoints) return std::unexpected(std::move(breakpoints.error()));
      if (Status stored = gate.store_breakpoints(std::move(*breakpoints)); !stored)
        return std::unexpected(std::move(stored.error()));
    }
    if (const json::Value* a = args.find("action"); a && !a->is_null()) {
      std::optional<uint8_t> action = action_code(*a);
      if (!action) return fail("action must be \"continue\", \"over\", \"into\" or \"out\"");
      const uint64_t count = gate.stops();
      if (!gate.resume_debug_pause(*action)) return fail("the game is not paused at a breakpoint");
      // The game gets a moment to reach its next stop before the state is read.
      (void)gate.wait_for_next_pause(count);
    }
  }
  return debug_state_reply(gate);
}

json::Value debug_state_reply(const DebugGate& gate) {
  const std::vector<Breakpoint> breakpoints = gate.breakpoints_snapshot();
  const std::optional<DebugStop> stop = gate.current_stop();
  json::Value out = json::Value::object();
  json::Value list = json::Value::array();
  for (const Breakpoint& b : breakpoints) {
    json::Value e = json::Value::object();
    e.set("file", b.file);
    e.set("line", b.line);
    list.push_back(std::move(e));
  }
  out.set("breakpoints", std::move(list));
  json::Value stack = json::Value::array();
  json::Value locals = json::Value::array();
  if (!stop) {
    out.set("paused", false);
    out.set("file", json::Value());
    out.set("line", json::Value());
  } else {
    out.set("paused", true);
    out.set("file", stop->file);
    out.set("line", stop->line);
    out.set("reason", stop->reason);
    for (const DebugFrame& f : stop->frames) {
      json::Value e = json::Value::object();
      e.set("function", f.function);
      e.set("file", f.source);
      e.set("line", f.line);
      stack.push_back(std::move(e));
    }
    for (const DebugLocal& l : stop->locals) {
      json::Value e = json::Value::object();
      e.set("name", l.name);
      e.set("type", l.type);
      e.set("value", l.value);
      locals.push_back(std::move(e));
    }
  }
  out.set("stack", std::move(stack));
  out.set("locals", std::move(locals));
  return out;
}

}  // namespace hv::engine

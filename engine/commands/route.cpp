#include "engine/commands/route.h"

#include "engine/commands/arg_check.h"
#include "json/text/quote.h"
#include "json/text/reader.h"
#include "json/text/writer.h"

namespace hv::engine {
namespace {

struct Outcome {
  bool ok = false;
  json::Value result;
  std::string error;
  // Set instead of `result` when the result is this entity's JSON, to be
  // written straight into the reply text.
  std::optional<EntityId> entity;
};

Outcome succeeded(json::Value v) { return {true, std::move(v), {}, {}}; }
Outcome failed(std::string text) { return {false, {}, std::move(text), {}}; }

// `entity_as_text`: the caller writes text, so get may answer with the
// entity alone; the value tree of its JSON would only be written out again.
Outcome answer(Engine& engine, const FrameInfo& frame, const json::Value& command, const RouteOptions& options,
               bool entity_as_text) {
  if (!command.is_object()) return failed("a command is a JSON object like {\"cmd\":\"help\"}");
  std::string_view name;
  if (const json::Value* cmd = command.find("cmd"); cmd && cmd->is_string()) name = cmd->as_string();
  if (options.check_args) {
    if (Status checked = check_command_args(options.game_table, name, command); !checked) {
      return failed(std::move(checked.error().message));
    }
  }
  if (entity_as_text && name == "get") {
    // run_engine_command's get, with the reply left to append_entity_reply.
    Result<EntityId> id = resolve_entity_arg(engine, command);
    if (!id) return failed(std::move(id.error().message));
    return {true, {}, {}, *id};
  }
  EngineCommandResult r = route_engine_command(engine, frame, name, command, options.game_table);
  switch (r.kind) {
    case EngineCommandResult::Kind::Reply:
      return succeeded(std::move(r.value));
    case EngineCommandResult::Kind::Failed:
      return failed(std::move(r.text));
    case EngineCommandResult::Kind::NotEngineCommand:
      break;
  }
  return failed(not_run_here(name, options.game_table));
}

}  // namespace

EngineCommandResult route_engine_command(Engine& engine, const FrameInfo& frame, std::string_view name,
                                         const json::Value& args, CommandTable game_table,
                                         const GameExecutor* game) {
  if (name == "help") return EngineCommandResult::reply(command_help(game_table));
  std::optional<EngineCommandResult> played;
  if (game && *game) played = (*game)(engine, name, args);
  EngineCommandResult r = played ? std::move(*played) : run_engine_command(engine, frame, name, args);
  if (name == "info" && r.kind == EngineCommandResult::Kind::Reply && r.value.is_object()) {
    r.value.set("api", 2);
    r.value.set("commands", command_names(game_table));
  }
  return r;
}

std::string not_run_here(std::string_view name, CommandTable game_table) {
  if (find_command_row(name, game_table)) return std::string(name) + " is not available in this build yet";
  return closest_command(name, game_table);
}

json::Value ok_reply(json::Value result) {
  json::Value out = json::Value::object();
  out.set("ok", true);
  out.set("result", std::move(result));
  return out;
}

json::Value error_reply(std::string text) {
  json::Value out = json::Value::object();
  out.set("error", std::move(text));
  out.set("ok", false);
  return out;
}

json::Value answer_command(Engine& engine, const FrameInfo& frame, const json::Value& command,
                           const RouteOptions& options) {
  Outcome o = answer(engine, frame, command, options, false);
  return o.ok ? ok_reply(std::move(o.result)) : error_reply(std::move(o.error));
}

std::string answer_command_text(Engine& engine, const FrameInfo& frame, std::string_view text,
                                const RouteOptions& options) {
  Result<json::Value> command = json::parse(text);
  Outcome o = command ? answer(engine, frame, *command, options, true) : failed(std::move(command.error().message));
  // Written directly, in the key order of the reply objects above.
  std::string out;
  out.reserve(512);
  if (o.ok) {
    out = "{\"ok\":true,\"result\":";
    if (o.entity) append_entity_reply(out, engine, *o.entity);
    else json::append_text(out, o.result);
  } else {
    out = "{\"error\":";
    json::append_json_string(out, o.error);
    out += ",\"ok\":false";
  }
  out += '}';
  return out;
}

}  // namespace hv::engine

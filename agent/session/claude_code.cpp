// Turns on the Claude Code command-line tool: one process kept across
// turns, each user message a line on its input, its stream-json output
// turned into text, thinking and usage lines; the editor's tools reached
// only through the MCP endpoint. A change of settings restarts it, resuming
// the conversation by its session id.
#include <cstdio>

#include "agent/session/session.h"
#include "json/text/reader.h"
#include "json/text/writer.h"
#include "platform/os/folders.h"
#include "platform/os/random.h"
#include "platform/text/white_space.h"

namespace hv::agent {
namespace {

constexpr std::string_view kClaudePrefix = "claude-code:";
constexpr std::string_view kNotSignedIn = "Claude Code is not signed in.";
constexpr auto kKillWait = std::chrono::seconds(5);

std::int64_t count_at(const json::Value& v, std::string_view key) {
  const json::Value* m = v.find(key);
  return m && m->kind() == json::Kind::PosInt ? static_cast<std::int64_t>(m->number().u) : 0;
}

}  // namespace

std::string new_uuid() {
  std::array<std::byte, 16> b;
  random_bytes(b);
  b[6] = (b[6] & std::byte{0x0f}) | std::byte{0x40};
  b[8] = (b[8] & std::byte{0x3f}) | std::byte{0x80};
  std::string out;
  char hex[3];
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned>(b[i]));
    out += hex;
  }
  return out;
}

Result<std::filesystem::path> find_claude_code() {
  auto found = find_cli("CLAUDE_CODE_BIN", {"claude"}, nullptr, {home_folder() / ".local" / "bin" / "claude"});
  if (found) return found;
  if (const char* v = std::getenv("CLAUDE_CODE_BIN"); v && *v) return found;
  return fail("Claude Code was not found. Install it from https://claude.ai/download or set CLAUDE_CODE_BIN");
}

std::chrono::nanoseconds Session::scaled(std::chrono::nanoseconds nominal) const {
  return std::chrono::nanoseconds(static_cast<std::int64_t>(static_cast<double>(nominal.count()) * options_.time_scale));
}

void Session::stop_claude_code() {
  if (cc_.proc) {
    cc_.proc->kill();
    cc_.proc.reset();
  }
  if (!cc_.dir.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(cc_.dir, ec);
    cc_.dir.clear();
  }
  cc_.started.clear();
}

void Session::reset_claude_code() {
  stop_claude_code();
  cc_.session.clear();
  cc_.fresh.clear();
}

std::string Session::claude_code_exit(CliProc& proc, const std::string& reason) {
  const std::string tail = proc.error_tail();
  if (sign_in_error(tail)) return std::string(kNotSignedIn);
  std::string text = "Claude Code stopped";
  if (!reason.empty()) text += ": " + reason;
  if (!tail.empty()) text += ":\n" + tail;
  return text;
}

Status Session::ensure_claude_code(const std::string& model_name) {
  json::Value tools = json::Value::array();
  for (const Tool& t : current_tools())
    tools.push_back(json::Value::array({t.name, t.description, t.input_schema}));
  const std::string fingerprint =
      json::to_text(json::Value::array({model_name, effort_, system_, std::move(tools), web_}));
  if (cc_.proc && cc_.proc->running() && cc_.started == fingerprint) return {};
  stop_claude_code();
  auto program = find_claude_code();
  if (!program) return std::unexpected(program.error());
  auto server = tool_server();
  if (!server) return std::unexpected(server.error());
  auto dir = temp_dir("halvern-claude-");
  if (!dir) return std::unexpected(dir.error());
  const std::string system =
      system_.empty() ? std::string("You work in the Halvern Engine editor through its tools.") : system_;
  if (auto written = write_files(*dir, {{"mcp.json", mcp_config(**server, true)}, {"system.md", system}}); !written) {
    std::filesystem::remove_all(*dir);
    return written;
  }
  std::vector<std::string> args = {"-p", "--input-format", "stream-json", "--output-format", "stream-json", "--verbose",
                                   "--include-partial-messages", "--model", model_name, "--tools",
                                   web_ ? "WebSearch,WebFetch" : "", "--restricted", "--strict-mcp-config",
                                   "--mcp-config", (*dir / "mcp.json").string(), "--allowedTools",
                                   web_ ? "mcp__halvern,WebSearch,WebFetch" : "mcp__halvern",
                                   "--permission-prompts", "none", "--system-prompt-file",
                                   (*dir / "system.md").string()};
  if (!effort_.empty()) {
    args.push_back("--effort");
    args.push_back(effort_);
  }
  if (!cc_.session.empty()) {
    args.push_back("--resume");
    args.push_back(cc_.session);
  } else {
    if (cc_.fresh.empty()) cc_.fresh = new_uuid();
    args.push_back("--session-id");
    args.push_back(cc_.fresh);
  }
  ProcessSpec spec{.program = *program, .args = std::move(args), .cwd = *dir,
                   .env = child_env({"CLAUDE_CONFIG_DIR", "CLAUDE_CODE_GIT_BASH_PATH"})};
  auto proc = CliProc::start(std::move(spec), true, scaled(kKillWait));
  if (!proc) {
    std::filesystem::remove_all(*dir);
    return hv::fail("starting Claude Code: " + proc.error().message);
  }
  cc_.proc = std::move(*proc);
  cc_.dir = *dir;
  cc_.started = fingerprint;
  return {};
}

void Session::claude_code_turn(const std::string& text) {
  const std::string model_name = model_.substr(kClaudePrefix.size());
  std::stop_source stop;
  set_stop(stop);
  if (auto ready = ensure_claude_code(model_name); !ready) {
    fail(ready.error().message);
    end_turn(stop, "error");
    return;
  }
  CliProc& proc = *cc_.proc;
  proc.drop_lines();
  json::Value message = json::Value::object();
  message.set("role", "user");
  message.set("content", text);
  json::Value line = json::Value::object();
  line.set("message", std::move(message));
  line.set("type", "user");
  OpenTurn turn = tool_srv_->open();
  if (!proc.write_stdin(json::to_text(line) + "\n")) {
    fail(claude_code_exit(proc, "could not write to it"));
    stop_claude_code();
    end_turn(stop, "error");
    return;
  }
  std::string stop_reason = "end_turn";
  std::string failure;
  bool wrote_text = false;
  auto on_line = [&](const std::string& raw) {
    auto ev = json::parse(raw);
    if (!ev || !ev->is_object()) return false;
    const std::string type = json::string_member(*ev, "type");
    if (std::string sid = json::string_member(*ev, "session_id"); !sid.empty() && type != "system") cc_.session = sid;
    if (type == "result") {
      if (const json::Value* u = ev->find("usage"); u && u->is_object()) {
        Out usage{.type = "usage", .model = model_};
        usage.input = count_at(*u, "input_tokens");
        usage.output = count_at(*u, "output_tokens");
        usage.cache_read = count_at(*u, "cache_read_input_tokens");
        usage.cache_write = count_at(*u, "cache_creation_input_tokens");
        out_.send(usage);
      }
      const json::Value* is_error = ev->find("is_error");
      const std::string subtype = json::string_member(*ev, "subtype");
      const std::string result = json::string_member(*ev, "result");
      if (!(is_error && is_error->as_bool()) && (subtype.empty() || subtype == "success")) {
        if (!wrote_text && !result.empty()) out_.send(Out{.type = "text", .text = result});
        return true;
      }
      stop_reason = "error";
      std::string errors;
      if (const json::Value* list = ev->find("errors"); list && list->is_array())
        for (const auto& e : list->items()) {
          if (!errors.empty()) errors += "; ";
          errors += e.as_string();
        }
      failure = std::string(trim_white_space(result + " " + errors));
      if (failure.empty()) failure = subtype;
      return true;
    }
    if (type == "stream_event") {
      const json::Value* event = ev->find("event");
      if (!event || json::string_member(*event, "type") != "content_block_delta") return false;
      const json::Value* delta = event->find("delta");
      if (!delta) return false;
      const std::string dtype = json::string_member(*delta, "type");
      if (dtype == "text_delta") {
        if (std::string t = json::string_member(*delta, "text"); !t.empty()) {
          out_.send(Out{.type = "text", .text = t});
          wrote_text = true;
        }
      } else if (dtype == "thinking_delta") {
        if (std::string t = json::string_member(*delta, "thinking"); !t.empty())
          out_.send(Out{.type = "thinking", .text = t});
      }
    }
    return false;
  };
  const int code = serve_turn(turn, stop, proc, on_line, [this] { return next_cli_id(); }, "not run: the agent program exited");
  if (code == 1) {
    stop_claude_code();
    end_turn(stop, "cancelled");
    return;
  }
  if (code == 2) {
    fail(claude_code_exit(proc, ""));
    stop_claude_code();
    end_turn(stop, "error");
    return;
  }
  if (!failure.empty()) fail(sign_in_error(failure) ? std::string(kNotSignedIn) : "Claude Code: " + failure);
  end_turn(stop, stop_reason);
}

}  // namespace hv::agent

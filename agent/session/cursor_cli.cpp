// Turns on the Cursor command-line tool: one process per turn in a private
// workspace whose .cursor configuration points it at the MCP endpoint and
// forbids its own shell, file and (without web access) fetch tools. The
// conversation continues through the chat id it reports; the system prompt
// rides in the first message of a chat. Script wrappers run through their
// own first line here, so the program found is started as it is.
#include <regex>

#include "agent/session/session.h"
#include "json/text/reader.h"
#include "json/text/writer.h"
#include "platform/os/folders.h"
#include "platform/text/ascii_case.h"
#include "platform/text/white_space.h"

namespace hv::agent {
namespace {

constexpr std::string_view kCursorCliPrefix = "cursor-cli:";
constexpr std::string_view kCursorNotSignedIn = "The Cursor CLI is not signed in.";
constexpr std::size_t kMaxCursorMessage = 30000;
constexpr auto kCursorKillWait = std::chrono::seconds(5);
constexpr auto kListModelsLimit = std::chrono::seconds(30);

const std::regex& model_line_pattern() {
  static const std::regex re(R"(^\s*(?:[-*]\s+)?([a-z0-9][a-z0-9._-]*)(?:\s+[-:]\s+(.+?))?\s*$)");
  return re;
}

bool cursor_has(const json::Value& v, std::string_view key) {
  const json::Value* m = v.find(key);
  return m && !m->is_null();
}

}  // namespace

std::string strip_terminal_escapes(std::string_view line) {
  static const std::regex re("\x1b\\[[0-9;?]*[A-Za-z]|\x1b\\][^\x07]*\x07");
  return std::regex_replace(std::string(line), re, "");
}

Result<std::filesystem::path> find_cursor_cli() {
  std::vector<std::filesystem::path> extra;
  if (const auto home = home_folder(); !home.empty())
    for (const char* name : {"cursor-agent", "agent"}) extra.push_back(home / ".local" / "bin" / name);
  auto accept = [](const std::filesystem::path& p) {
    return ascii_lower(p.string()).find("cursor") != std::string::npos;
  };
  auto found = find_cli("CURSOR_AGENT_BIN", {"cursor-agent", "agent"}, accept, extra);
  if (found) return found;
  if (const char* v = std::getenv("CURSOR_AGENT_BIN"); v && *v) return found;
  return fail("the Cursor CLI was not found. Install it (https://cursor.com/cli), run agent login, or set CURSOR_AGENT_BIN");
}

std::vector<Model> parse_cursor_models(std::string_view output) {
  std::vector<Model> models;
  std::vector<std::string> seen;
  for (std::size_t start = 0; start <= output.size();) {
    std::size_t end = output.find('\n', start);
    if (end == std::string_view::npos) end = output.size();
    const std::string line(trim_white_space(strip_terminal_escapes(output.substr(start, end - start))));
    start = end + 1;
    std::smatch m;
    if (!std::regex_match(line, m, model_line_pattern())) continue;
    const std::string id = m[1].str();
    if (id.ends_with('.') || std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
    seen.push_back(id);
    std::string label(trim_white_space(m[2].str()));
    if (label.empty()) label = id;
    if (!ascii_lower(label).starts_with("cursor")) label = "Cursor " + label;
    models.push_back({std::string(kCursorCliPrefix) + id, std::move(label)});
  }
  return models;
}

std::string cursor_permissions(bool web) {
  json::Value allow = json::Value::array({"Mcp(halvern:*)"});
  json::Value deny = json::Value::array({"Shell(*)", "Read(**)", "Write(**)"});
  (web ? allow : deny).push_back("WebFetch(*)");
  json::Value perms = json::Value::object();
  perms.set("allow", std::move(allow));
  perms.set("deny", std::move(deny));
  json::Value doc = json::Value::object();
  doc.set("permissions", std::move(perms));
  return json::to_text(doc, json::Style::Pretty);
}

std::vector<Model> Session::cursor_cli_models(const std::filesystem::path& program) {
  std::vector<Model> fallback = {{"cursor-cli:auto", "Cursor Auto"}};
  auto proc = CliProc::start({.program = program, .args = {"--list-models"}, .env = child_env({})}, false,
                             scaled(kCursorKillWait));
  if (!proc) return fallback;
  auto wake = std::make_shared<Wake>();
  (*proc)->set_wake(wake);
  const auto deadline = std::chrono::steady_clock::now() + scaled(kListModelsLimit);
  std::string output;
  for (;;) {
    const std::uint64_t seen = wake->count();
    std::string line;
    const auto next = (*proc)->try_line(line);
    if (next == CliProc::Next::Got) {
      output += line + "\n";
      continue;
    }
    if (next == CliProc::Next::Closed) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      (*proc)->kill();
      return fallback;
    }
    wake->wait_until(seen, deadline);
  }
  auto models = parse_cursor_models(output);
  return models.empty() ? fallback : models;
}

Result<std::filesystem::path> Session::cursor_workspace(CallbackServer& server) {
  if (!ccli_.dir.empty()) {
    if (auto ok = write_files(ccli_.dir, {{".cursor/cli.json", cursor_permissions(web_)}}); !ok)
      return std::unexpected(ok.error());
    return ccli_.dir;
  }
  auto dir = temp_dir("halvern-cursor-");
  if (!dir) return dir;
  if (auto ok = write_files(*dir, {{".cursor/mcp.json", mcp_config(server, false)},
                                   {".cursor/cli.json", cursor_permissions(web_)}});
      !ok) {
    std::error_code ec;
    std::filesystem::remove_all(*dir, ec);
    return std::unexpected(ok.error());
  }
  ccli_.dir = *dir;
  return ccli_.dir;
}

void Session::stop_cursor_cli() {
  if (!ccli_.dir.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(ccli_.dir, ec);
  }
  ccli_ = {};
}

void Session::reset_cursor_cli() {
  ccli_.chat.clear();
  ccli_.config.clear();
  ccli_.instructions.clear();
}

void Session::cursor_cli_turn(const std::string& text) {
  const std::string model_name = model_.substr(kCursorCliPrefix.size());
  std::stop_source stop;
  set_stop(stop);
  std::unique_ptr<CliProc> proc;
  auto finish = [&](std::string_view reason) {
    end_turn(stop, reason);
    if (proc) proc->kill();
  };
  auto program = find_cursor_cli();
  if (!program) {
    fail(program.error().message);
    finish("error");
    return;
  }
  auto server = tool_server();
  if (!server) {
    fail(server.error().message);
    finish("error");
    return;
  }
  auto dir = cursor_workspace(**server);
  if (!dir) {
    fail("Cursor CLI: " + dir.error().message);
    finish("error");
    return;
  }
  if (std::string config = cursor_config(); config != ccli_.config) {
    ccli_.config = std::move(config);
    ccli_.instructions = system_;
  }
  std::string message = text;
  if (!ccli_.instructions.empty())
    message = "<instructions>\n" + ccli_.instructions + "\n</instructions>\n\n" + text;
  if (message.size() > kMaxCursorMessage) {
    fail("Cursor CLI: the message is too long (" + std::to_string(message.size()) + " characters, at most " +
         std::to_string(kMaxCursorMessage) + ")");
    finish("error");
    return;
  }
  std::vector<std::string> args = {"-p", "--output-format", "stream-json", "--stream-partial-output", "--model",
                                   model_name, "--workspace", dir->string(), "--trust", "--approve-mcps"};
  if (!ccli_.chat.empty()) {
    args.push_back("--resume");
    args.push_back(ccli_.chat);
  }
  args.push_back(message.starts_with('-') ? " " + message : message);
  OpenTurn turn = tool_srv_->open();
  auto started = CliProc::start({.program = *program, .args = std::move(args), .cwd = *dir, .env = child_env({})}, false,
                                scaled(kCursorKillWait));
  if (!started) {
    fail("starting the Cursor CLI: " + started.error().message);
    finish("error");
    return;
  }
  proc = std::move(*started);
  std::string failure;
  bool streamed = false;
  bool sent = false;
  auto on_line = [&](const std::string& raw) {
    auto ev = json::parse(raw);
    if (!ev || !ev->is_object()) return false;
    const std::string type = json::string_member(*ev, "type");
    if (std::string sid = json::string_member(*ev, "session_id"); !sid.empty() && type != "system") {
      ccli_.chat = std::move(sid);
      ccli_.instructions.clear();
    }
    if (type == "thinking") {
      if (std::string t = json::string_member(*ev, "text");
          json::string_member(*ev, "subtype") == "delta" && !t.empty())
        out_.send(Out{.type = "thinking", .text = std::move(t)});
      return false;
    }
    if (type == "assistant") {
      std::string piece;
      if (const json::Value* msg = ev->find("message"); msg && msg->is_object())
        if (const json::Value* content = msg->find("content"); content && content->is_array())
          for (const auto& part : content->items())
            if (part.is_object() && json::string_member(part, "type") == "text")
              piece += json::string_member(part, "text");
      if (piece.empty()) return false;
      const bool stamped = cursor_has(*ev, "timestamp_ms");
      const bool call = !json::string_member(*ev, "model_call_id").empty();
      if (stamped && !call) {
        streamed = true;
      } else if (streamed || call || stamped) {
        return false;
      }
      out_.send(Out{.type = "text", .text = std::move(piece)});
      sent = true;
      return false;
    }
    if (type == "result") {
      const json::Value* is_error = ev->find("is_error");
      const std::string subtype = json::string_member(*ev, "subtype");
      const std::string result = json::string_member(*ev, "result");
      if (!(is_error && is_error->is_bool() && is_error->as_bool()) && (subtype.empty() || subtype == "success")) {
        if (!sent && !result.empty()) out_.send(Out{.type = "text", .text = result});
        return true;
      }
      failure = std::string(trim_white_space(result));
      if (failure.empty()) failure = subtype;
      return true;
    }
    return false;
  };
  const int code = serve_turn(turn, stop, *proc, on_line, [this] { return next_cli_id(); }, "not run: the agent program exited");
  if (code == 1) {
    finish("cancelled");
    return;
  }
  if (code == 2) {
    const std::string tail = proc->error_tail();
    if (sign_in_error(tail)) {
      fail(std::string(kCursorNotSignedIn));
    } else {
      fail("the Cursor CLI stopped before its result" + (tail.empty() ? std::string() : ":\n" + tail));
    }
    finish("error");
    return;
  }
  if (failure.empty()) {
    finish("end_turn");
    return;
  }
  fail(sign_in_error(failure) ? std::string(kCursorNotSignedIn) : "Cursor CLI: " + failure);
  finish("error");
}

}  // namespace hv::agent

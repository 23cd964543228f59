/*
 * Starts a game as a child process of the server, waits until it answers on a loopback port, and
 * later asks it to quit or reports on it. server.port is the port that stop and status talk to,
 * and server.started holds the child; after game_attach the two can mean different games. A
 * successful start sets both, an attach sets only the port, and a stop on the child's own port
 * empties started. Requests go out through send_game_command with the probe time-out, and the
 * child's output goes to a log whose last lines log_tail puts into the error texts.
 */
#include "play/mcp/game_tools.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "json/files/text_file.h"
#include "json/text/numbers.h"
#include "json/text/writer.h"
#include "platform/fs/files.h"
#include "platform/fs/project_file.h"
#include "platform/net/port_holder.h"
#include "play/mcp/game_channel.h"
#include "play/mcp/tool_result.h"

namespace hv::play {
namespace {

using Clock = std::chrono::steady_clock;

// The started game's output, in the game's tool folder.
constexpr std::string_view kLogFile = ".halvern/mcp-game.log";

// Closes its descriptor at the end of the scope, so the early returns of game_start need no
// clean-up of their own; -1 means there is nothing to close. It is used as a single local, since a
// copy would close the same number a second time.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

json::Value error_result(const std::string& text) { return text_tool_result(text, true); }

json::Value info_command() {
  json::Value c = json::Value::object();
  c.set("cmd", "info");
  return c;
}

std::string status_text(int status) { return "exit code: " + std::to_string(status); }

// A missing key and a value of another kind both count as false, so edit: "true" or edit: 1 leaves
// the option off without an error.
bool flag(const json::Value& args, std::string_view key) {
  const json::Value* v = args.find(key);
  return v && v->is_bool() && v->as_bool();
}

// No status from try_wait means the process has not ended. A game that ends by itself leaves
// server.started filled, so callers test this as well as started.
bool still_running(StartedGame& game) { return !game.process.try_wait().has_value(); }

// Whether the started game holds the port's listening socket. When the
// kernel's tables cannot be read there is no telling, and an answer counts
// as the game's, as it did before this check.
bool answers_for(const Process& child, std::uint16_t port) {
  // Only a clear "no" from the lookup gives false, on which game_start ends its child. An empty
  // held gives true, and *held is read only when there is a value.
  Result<bool> held = net::holds_loopback_listener(child.pid(), port);
  return !held || *held;
}

}  // namespace

// Takes a null pointer, so the result of a find can be passed in directly. The range is checked
// before the cast because 70000 cut to 16 bits would become 4464, a valid port of some other
// program.
std::optional<std::uint16_t> port_argument(const json::Value* value) {
  if (!value || value->kind() != json::Kind::PosInt) return std::nullopt;
  std::uint64_t n = value->number().u;
  if (n < 1 || n > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(n);
}

std::string log_tail(const fs::path& folder, std::string_view relative, std::size_t lines, std::string_view trailer) {
  Result<ProjectFile> file = open_project_file(folder, relative, ProjectLinks::none);
  if (!file) return {};
  auto text = file->read();
  if (!text || !json::is_utf8(*text)) return {};
  std::string_view rest = *text;
  if (!trailer.empty()) {
    // The match starts at the line feed that ends the last line before the blank one, and all but
    // that line feed is removed. With the trailer "usage", the text "E\n\nusage\n" matches 8
    // bytes, loses 7 and leaves "E\n". A file that is nothing but the ending is kept whole, as its
    // size must be greater.
    const std::string ending = "\n\n" + std::string(trailer) + "\n";
    if (rest.size() > ending.size() && rest.ends_with(ending)) rest.remove_suffix(ending.size() - 1);
  }
  std::vector<std::string_view> all;
  // Cuts the text into views without copying. A final line feed ends the last line and opens no
  // empty one: "a\nb\n" gives two lines, as does "a\nb", which leaves through the npos break.
  // Blank lines between others are kept and count towards the limit.
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    all.push_back(line);
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  // Without the comparison the unsigned subtraction would wrap when the file is shorter than the
  // limit: 5 lines with a limit of 30 start at 0, 40 lines start at 10.
  const std::size_t first = all.size() > lines ? all.size() - lines : 0;
  std::string out;
  for (std::size_t i = first; i < all.size(); ++i) {
    if (i > first) out += '\n';
    out += all[i];
  }
  return out;
}

// Every refusal returns before server.port and server.started are set, so a failed start leaves
// the server talking to the same port as before. Once the child is spawned, each failing return
// either found it ended or ends it first.
json::Value game_start(McpServer& server, const json::Value& args) {
  const json::Value* folder_arg = args.find("folder");
  if (!folder_arg || !folder_arg->is_string()) return error_result("game_start needs folder, the game's folder");
  // The system reads a file name or an argument only up to its first NUL, so the rest of the
  // folder would be lost without a word.
  if (folder_arg->as_string().find('\0') != std::string_view::npos)
    return error_result("folder holds a NUL byte, which no file name or argument may");
  fs::path folder(std::string(folder_arg->as_string()));
  std::error_code ec;
  // An absolute path keeps the messages, the log's path and the stored folder free of the working
  // directory. If it cannot be worked out, the path stays as given.
  if (fs::path abs = fs::absolute(folder, ec); !ec) folder = abs;
  const std::string folder_text = folder.string();
  const bool code = flag(args, "code");
  if (!code && !fs::is_regular_file(folder / "game.json", ec))
    return error_result(folder_text +
                        " has no game.json. Make a starter project with game_new, or pass code: true to open the "
                        "folder in the code editor.");

  std::uint16_t port = server.port;
  // A port of null counts as not given and leaves the server's port in use; any other unusable
  // value is an error instead of a silent fallback.
  if (const json::Value* p = args.find("port"); p && !p->is_null()) {
    auto chosen = port_argument(p);
    if (!chosen) return error_result("port must be a number from 1 to 65535");
    port = *chosen;
  }
  if (server.started && still_running(*server.started))
    return error_result(server.started->folder + " is still running (pid " + std::to_string(server.started->process.pid()) +
                        ", port " + std::to_string(server.started->port) + "). Call game_stop first.");
  // Any reply takes the port, one that says ok: false included. This comes before the log is made,
  // so a refused start leaves an earlier log as it was.
  if (send_game_command(port, info_command(), kProbeTimeout))
    return error_result("A game already answers on port " + std::to_string(port) + ". Use it (game_attach " +
                        std::to_string(port) + "), stop it with game_stop, or pass another port.");

  // The log is the program's own file: made afresh inside the game's tool
  // folder, never through a link planted in place of either.
  const std::string log_text = (folder / kLogFile).string();
  Result<ProjectFile> tools = open_project_folder(folder, ".halvern", true, ProjectLinks::none);
  if (!tools) return error_result("cannot write " + log_text + ": " + tools.error().message);
  Result<ProjectFile> out = create_fresh_file(*tools, "mcp-game.log");
  if (!out) return error_result("cannot write " + log_text + ": " + out.error().message);
  Fd err;
  // The duplicate shares one file offset with the original, so normal output and errors follow
  // each other in the log instead of overwriting. Close-on-exec keeps the extra number out of
  // started programs.
  err.fd = ::fcntl(out->fd(), F_DUPFD_CLOEXEC, 0);
  if (err.fd < 0) return error_result(system_error_text(errno));

  ProcessSpec spec;
  spec.program = server.program;
  spec.args = {folder_text, "--agent", std::to_string(port)};
  if (flag(args, "edit")) spec.args.push_back("--edit");
  if (code) spec.args.push_back("--code");
  if (flag(args, "fullscreen")) spec.args.push_back("--fullscreen");
  if (const json::Value* size = args.find("size"); size && size->is_string()) {
    spec.args.push_back("--size");
    spec.args.emplace_back(size->as_string());
  }
  // Nothing here would drain a pipe, and a game that filled one would block on its next write; the
  // output goes to the log file instead.
  spec.pipe_stdin = spec.pipe_stdout = spec.pipe_stderr = false;
  spec.null_streams = true;  // its input reads nothing
  spec.stdout_to = out->fd();
  spec.stderr_to = err.fd;
  // A server that is killed, or crashes, cannot stop its game as it does
  // at its end: the game then ends by itself rather than run on with no
  // one to reach or stop it. This runs on the reading thread, which lasts
  // as long as the server.
  spec.end_with_parent = true;
  auto child = Process::spawn(spec);
  if (!child) {
    std::string why = child.error().message;
    // The message may already begin with the program's path, which the text below puts in front
    // itself.
    const std::string prefix = spec.program.string() + ": ";
    if (why.starts_with(prefix)) why.erase(0, prefix.size());
    return error_result("cannot start " + spec.program.string() + ": " + why);
  }

  double limit = 120;
  if (const json::Value* t = args.find("timeout"); t && t->is_number()) limit = t->as_double();
  // Written as a negated comparison so that NaN also becomes 1. With both bounds 0 turns into 1
  // and 1000 into 600, which keeps the conversion to clock ticks in range.
  if (!(limit >= 1)) limit = 1;
  if (limit > 600) limit = 600;
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limit));
  json::Value info;
  for (;;) {
    // Tested before the probe, so a game that fails at once is reported with its log and not
    // waited for until the deadline.
    if (auto status = child->try_wait())
      return error_result("The game exited (" + status_text(*status) + ") before it answered. Last lines of " +
                          log_text + ":\n" + log_tail(folder, kLogFile, kLogTailLines, server.program_usage));
    if (auto reply = send_game_command(port, info_command(), kProbeTimeout)) {
      // Another program may have taken the port after the probe above (a
      // second server starting a game there at the same moment): then the
      // answer is not this game's, which could not open the port.
      if (!answers_for(*child, port)) {
        const std::optional<pid_t> holder = net::loopback_listener_holder(port);
        child->end_group(0);
        const std::string p = std::to_string(port);
        return error_result("Another program" + (holder ? " (pid " + std::to_string(*holder) + ")" : std::string()) +
                            " answers on port " + p +
                            ", not the game started here, which could not open the port and was stopped. Pass "
                            "another port, or use that program with game_attach " + p + ".");
      }
      // An answer without ok: true does not end the wait; the loop asks again until the deadline.
      // A good answer without a result leaves info null, hence the is_object test before the
      // erase.
      const json::Value* ok = reply->find("ok");
      if (ok && ok->is_bool() && ok->as_bool()) {
        if (const json::Value* r = reply->find("result")) info = *r;
        break;
      }
    }
    // Asked in each round, since a wait of up to 600 s would otherwise hold up the server's end.
    if (server_stop_asked(server)) {
      child->end_group(0);
      return error_result("The server is stopping, so the game was stopped before it answered on port " +
                          std::to_string(port) + ".");
    }
    if (Clock::now() >= deadline) {
      child->end_group(0);
      return error_result("The game did not answer on port " + std::to_string(port) + " within " +
                          json::format_plain(limit) + " s and was stopped. Last lines of " + log_text + ":\n" +
                          log_tail(folder, kLogFile, kLogTailLines, server.program_usage));
    }
    std::this_thread::sleep_for(kStartPoll);
  }
  if (info.is_object()) info.erase("commands");

  json::Value value = json::Value::object();
  value.set("started", folder_text);
  value.set("pid", static_cast<std::int64_t>(child->pid()));
  value.set("port", port);
  value.set("log", log_text);
  value.set("info", std::move(info));
  // Whatever is still stored here has ended, as a running game was refused above.
  server.started.reset();
  server.started = StartedGame{std::move(*child), folder_text, log_text, port};
  server.port = port;
  return value_tool_result(value);
}

// Empty lines mean that nothing answered and that no started game belongs to this port; game_stop
// relies on this for its "No game runs" text. A game started elsewhere gets no quit from here and
// stays only under its own port.
GameStopReport game_stop_lines(McpServer& server, std::uint16_t port) {
  GameStopReport report;
  std::vector<std::string>& lines = report.lines;
  json::Value quit = json::Value::object();
  quit.set("cmd", "quit");
  if (auto reply = send_game_command(port, quit, kProbeTimeout)) {
    const json::Value* ok = reply->find("ok");
    if (ok && ok->is_bool() && ok->as_bool()) {
      lines.push_back("Asked the game on port " + std::to_string(port) + " to quit.");
    } else {
      const json::Value* error = reply->find("error");
      lines.push_back("The game on port " + std::to_string(port) + " refused to quit: " +
                      (error && error->is_string() ? std::string(error->as_string()) : json::to_text(*reply)));
      report.failed = true;
    }
  }
  if (server.started && server.started->port == port) {
    // The started game is ended either way: one that refused (stopped at a
    // breakpoint) at once, as waiting would change nothing.
    const bool refused = report.failed;
    report.failed = false;
    // Moved out first, so the server has already forgotten the game on every way out of this
    // block.
    StartedGame game = std::move(*server.started);
    server.started.reset();
    const std::string who = game.folder + " (pid " + std::to_string(game.process.pid()) + ")";
    if (refused) {
      game.process.end_group(0);
      lines.push_back(who + " was ended.");
      return report;
    }
    const auto deadline = Clock::now() + kQuitWait;
    for (;;) {
      if (auto status = game.process.try_wait()) {
        lines.push_back(who + " exited: " + status_text(*status) + ".");
        break;
      }
      if (Clock::now() >= deadline) {
        game.process.end_group(0);
        lines.push_back(who + " did not quit in 10 s and was killed.");
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  return report;
}

json::Value game_stop(McpServer& server) {
  GameStopReport report = game_stop_lines(server, server.port);
  if (report.lines.empty()) return text_tool_result("No game runs on port " + std::to_string(server.port) + ".", false);
  std::string text;
  for (std::size_t i = 0; i < report.lines.size(); ++i) text += (i ? "\n" : "") + report.lines[i];
  return text_tool_result(text, report.failed);
}

json::Value game_status_value(McpServer& server) {
  json::Value value = json::Value::object();
  value.set("port", server.port);
  auto reply = send_game_command(server.port, info_command(), kProbeTimeout);
  // A game that answers with an error still counts as answering; only a failed request gives false
  // and a hint.
  if (!reply) {
    value.set("answering", false);
    value.set("hint", game_call_failure_text(server.port, reply.error()));
  } else if (const json::Value* ok = reply->find("ok"); ok && ok->is_bool() && ok->as_bool()) {
    value.set("answering", true);
    if (const json::Value* result = reply->find("result"); result && result->is_object())
      for (std::string_view key : {"title", "fps", "entities", "gpu", "window", "paused"})
        if (const json::Value* v = result->find(key)) value.set(key, *v);
  } else {
    value.set("answering", true);
    const json::Value* error = reply->find("error");
    value.set("error", error ? *error : json::Value());
  }
  // Describes the child even when server.port is elsewhere: started on 7700 and then attached to
  // 7701, port says 7701 and started_here.port says 7700.
  if (server.started) {
    StartedGame& game = *server.started;
    json::Value here = json::Value::object();
    here.set("pid", static_cast<std::int64_t>(game.process.pid()));
    here.set("folder", game.folder);
    here.set("port", game.port);
    here.set("running", still_running(game));
    here.set("log", game.log);
    value.set("started_here", std::move(here));
  }
  return value;
}

json::Value game_status(McpServer& server) { return value_tool_result(game_status_value(server)); }

json::Value game_attach(McpServer& server, const json::Value& args) {
  auto port = port_argument(args.find("port"));
  if (!port) return error_result("port must be a number from 1 to 65535");
  // Set before anything has answered, so attaching to a silent port succeeds and the status shows
  // answering: false.
  server.port = *port;
  return game_status(server);
}

// Without a descriptor, or when poll fails, the answer is no. A closed write end counts as a
// request too, through POLLHUP. Nothing is read from the descriptor, so this check does not use
// the request up.
bool server_stop_asked(const McpServer& server) {
  if (server.stop_fd < 0) return false;
  pollfd p{server.stop_fd, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP)) != 0;
}

void stop_started_game_at_exit(McpServer& server) {
  // Uses the child's own port, as server.port may have been attached to a game that is not the
  // server's to stop.
  if (server.started && still_running(*server.started)) game_stop_lines(server, server.started->port);
}

}  // namespace hv::play

// The collaboration program the editor starts: the host server when the
// owner hosts a project (TLS on both of its ports), or, as
// `halvern-collab client`, the member client that speaks JSON lines with
// the editor.
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/text/reader.h"
#include "json/text/writer.h"
#include "net/client/collab_member.h"
#include "net/client/collab_store.h"
#include "net/server/collab_server.h"
#include "platform/os/folders.h"

namespace {

// Reads the editor's lines until its input ends: true when one of them was
// the stop operation.
bool read_stop_line(int fd) {
  std::string pending;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    pending.append(buffer, static_cast<std::size_t>(n));
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
      auto line = hv::json::parse(std::string_view(pending).substr(0, end));
      if (line && line->is_object() && hv::json::string_member(*line, "op") == "stop") return true;
    }
    // Nothing else is said on this input; a line that never ends is let go.
    if (pending.size() > 4096) pending.clear();
  }
}

constexpr std::string_view kUsage =
    "Usage:\n"
    "  halvern-collab client [-store <folder>] [-live-timeout-ms <n>]\n"
    "  halvern-collab [-http <host:port>] [-live <host:port>] [-self-signed] [-parent-stdin] [-ready-json]\n"
    "                 [-data <folder>] [-live-timeout-ms <n>]\n"
    "\n"
    "-live-timeout-ms: how long the live room's connection may bring nothing before it counts as lost\n"
    "(30000 unless told; 0 never).\n";

int usage(std::string_view problem) {
  std::fprintf(stderr, "halvern-collab: %.*s\n%.*s", int(problem.size()), problem.data(), int(kUsage.size()),
               kUsage.data());
  return 2;
}

// A count of milliseconds, digits only.
std::optional<std::chrono::milliseconds> read_ms(std::string_view text) {
  std::uint32_t ms = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), ms);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return std::chrono::milliseconds(ms);
}

void say(std::string_view line) {
  std::string text(line);
  text.push_back('\n');
  std::string_view rest = text;
  while (!rest.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, rest.data(), rest.size());
    if (n <= 0) return;
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
}

int run_client(const std::vector<std::string_view>& args) {
  hv::net::CollabMemberOptions options;
  options.store = hv::net::SessionStore::default_folder();
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-store" && i + 1 < args.size()) {
      options.store = std::string(args[++i]);
    } else if (args[i] == "-live-timeout-ms" && i + 1 < args.size()) {
      const auto ms = read_ms(args[++i]);
      if (!ms) return usage("-live-timeout-ms takes a number of milliseconds");
      options.live_timeout = *ms;
    } else {
      return usage("unknown argument \"" + std::string(args[i]) + "\"");
    }
  }
  return hv::net::run_collab_member(options, STDIN_FILENO, STDOUT_FILENO);
}

int run_server(const std::vector<std::string_view>& args) {
  hv::net::CollabServerOptions options;
  options.data_folder = hv::local_data_folder() / "HalvernEngine" / "collab-server";
  bool parent_stdin = false, ready_json = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i];
    const bool has_value = i + 1 < args.size();
    if (a == "-http" && has_value) options.http = std::string(args[++i]);
    else if (a == "-live" && has_value) options.live = std::string(args[++i]);
    else if (a == "-data" && has_value) options.data_folder = std::string(args[++i]);
    else if (a == "-self-signed") options.self_signed = true;
    else if (a == "-parent-stdin") parent_stdin = true;
    else if (a == "-ready-json") ready_json = true;
    else if (a == "-live-timeout-ms" && has_value) {
      const auto ms = read_ms(args[++i]);
      if (!ms) return usage("-live-timeout-ms takes a number of milliseconds");
      options.live_timeout = *ms;
    }
    else return usage("unknown argument \"" + std::string(a) + "\"");
  }
  // Stopping is waited for below, never taken by the default action.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  if (!parent_stdin) pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  auto server = hv::net::CollabServer::start(options);
  if (!server) {
    std::fprintf(stderr, "halvern-collab: %s\n", server.error().message.c_str());
    return 1;
  }
  if (ready_json) {
    hv::json::Value ready = hv::json::Value::object();
    ready.set("pin", server->pin());
    ready.set("type", "ready");
    say(hv::json::to_text(ready));
  } else {
    say("halvern-collab: sessions on " + hv::net::socket_address_text(server->http()) + ", the live room on " +
        hv::net::socket_address_text(server->live()) + ", certificate pin " + server->pin());
  }
  std::string_view reason = "the host stopped hosting";
  if (parent_stdin) {
    // The editor that started this server holds the other end: when it
    // goes, so does the server. It says "stop" when its user stops hosting
    // or it quits; an input that ends without it is an editor that ended
    // unexpectedly, and the members are told so.
    if (!read_stop_line(STDIN_FILENO)) reason = "the host's editor ended unexpectedly";
  } else {
    int signal = 0;
    sigwait(&stop_signals, &signal);
  }
  server->stop(reason);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string_view> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "client") return run_client({args.begin() + 1, args.end()});
  if (!args.empty() && (args[0] == "-help" || args[0] == "--help")) {
    std::fputs(kUsage.data(), stdout);
    return 0;
  }
  return run_server(args);
}

/*
 * Turns panel actions into changes of the client's phase, role and mode and into requests to a
 * helper process. Hosting spawns the server and leaves the client Connecting, and an invite can be
 * asked for only once the phase is Live with the Owner role. Joining starts the client and sends
 * one request. Failures past the first check end up in the client's status, so a plain return does
 * not mean success.
 */
#include "editor/collab/hosting.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "editor/collab/shared_projects.h"
#include "platform/text/white_space.h"

namespace hv::editor {

namespace fs = std::filesystem;

// start_hosting and join_with_code test for Idle or Failed instead, so a new phase has to be
// placed in both tests.
bool collab_busy(const CollabClient& c) {
  return c.phase == CollabPhase::Connecting || c.phase == CollabPhase::Copying || c.phase == CollabPhase::Live;
}

std::vector<std::string> host_server_arguments(const CollabClient& c) {
  // The live listener takes the port after the HTTP one, 8080 giving 8081; the test keeps the sum
  // within 65535.
  const unsigned live = c.port == 65535 ? 65535u : c.port + 1u;
  std::vector<std::string> args = {"-http",        c.bind_address + ":" + std::to_string(c.port),
                                   "-live",        c.bind_address + ":" + std::to_string(live),
                                   "-self-signed", "-parent-stdin",
                                   "-ready-json"};
  if (c.host_data_folder) {
    args.push_back("-data");
    args.push_back(c.host_data_folder->string());
  }
  return args;
}

bool is_loopback_host(std::string_view host) {
  // One pair of brackets comes off, so "[::1]" compares as "::1"; the size test keeps front() and
  // back() off an empty text.
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (host == "localhost" || host == "::1") return true;
  in_addr v4{};
  const std::string text(host);
  return ::inet_pton(AF_INET, text.c_str(), &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127;
}

namespace {

// Frees its list on every way out of the function below; a lookup that failed leaves it null.
struct AddrInfo {
  addrinfo* list = nullptr;
  ~AddrInfo() {
    if (list) ::freeaddrinfo(list);
  }
};

}  // namespace

std::string detect_public_address() {
  // A datagram socket connected to a documentation address sends nothing
  // but makes the system pick the address it would leave from.
  addrinfo hints{};
  hints.ai_socktype = SOCK_DGRAM;
  // Both texts must be numeric, so neither call waits for a name server.
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  AddrInfo local, remote;
  if (::getaddrinfo("0.0.0.0", "0", &hints, &local.list) != 0) return {};
  int fd = -1;
  for (addrinfo* a = local.list; a; a = a->ai_next) {
    fd = ::socket(a->ai_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) continue;
    if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0) break;
    ::close(fd);
    // Back to -1 after a failed bind, so the test below the loop sees a descriptor only when one
    // is bound.
    fd = -1;
  }
  if (fd < 0) return {};
  std::string out;
  if (::getaddrinfo("192.0.2.1", "9", &hints, &remote.list) == 0) {
    for (addrinfo* a = remote.list; a; a = a->ai_next) {
      if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) continue;
      sockaddr_storage mine{};
      socklen_t len = sizeof mine;
      if (::getsockname(fd, reinterpret_cast<sockaddr*>(&mine), &len) != 0) break;
      // Stays all zero when the address is unspecified or loopback, which makes the result empty.
      char text[INET6_ADDRSTRLEN] = {};
      if (mine.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&mine);
        const std::uint32_t ip = ntohl(v4->sin_addr.s_addr);
        if (ip != 0 && (ip >> 24) != 127) ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
      } else if (mine.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&mine);
        if (!IN6_IS_ADDR_UNSPECIFIED(&v6->sin6_addr) && !IN6_IS_ADDR_LOOPBACK(&v6->sin6_addr)) {
          ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        }
      }
      out = text;
      break;
    }
  }
  ::close(fd);
  return out;
}

// Colons decide the form. With port 8080, "host" becomes "host:8080", "host:9000" keeps its own
// port, "fe80::1" becomes "[fe80::1]:8080" and "[fe80::1]" only gains the port. An empty address
// would give ":8080", so make_code turns blank ones away first.
std::string invite_address(std::string_view address, std::uint16_t port) {
  const std::string a(trim_white_space(address));
  const std::string p = std::to_string(port);
  if (a.starts_with('[')) return a.find("]:") != std::string::npos ? a : a + ":" + p;
  const auto colons = std::count(a.begin(), a.end(), ':');
  if (colons == 0) return a + ":" + p;
  if (colons == 1) return a;
  return "[" + a + "]:" + p;
}

std::optional<std::string> start_hosting(CollabClient& c, const std::optional<fs::path>& game_folder,
                                         const std::optional<std::string>& project_title) {
  if (!game_folder) return "The game folder is not known yet";
  const std::string share_name = project_title ? *project_title : shared_project_folder_name(game_folder->string());
  // A busy client is left as it is, and the caller gets the same nullopt as on success.
  if (c.phase != CollabPhase::Idle && c.phase != CollabPhase::Failed) return std::nullopt;
  c.stop();
  // An address already typed is kept. A server bound to loopback gets none, as it could not be
  // reached there from outside. Detection may also find nothing, and then make_code asks for an
  // address.
  if (trim_white_space(c.public_address).empty() && !is_loopback_host(c.bind_address)) {
    c.public_address = detect_public_address();
  }
  std::optional<fs::path> program =
      c.program_path && !c.program_path->empty() ? c.program_path : find_collab_exe();
  if (!program) {
    c.stop_with_message("Cannot find halvern-collab beside the engine");
    return std::nullopt;
  }
  auto server = HelperProcess::spawn(*program, host_server_arguments(c));
  if (!server) {
    c.stop_with_message("The collab server did not start: " + server.error().message);
    return std::nullopt;
  }
  // A server left from earlier hosting is shut down before emplace replaces it.
  if (c.host_server) c.host_server->shutdown();
  // Said when hosting stops or the editor quits, so that the members hear
  // the host stopped; an editor that ended unexpectedly never says it.
  server->say_at_shutdown(R"({"op":"stop"})");
  c.host_server.emplace(std::move(*server));
  c.project_folder = *game_folder;
  c.project_name = share_name;
  c.role = SelfRole::Owner;
  c.mode = CollabMode::Host;
  c.phase = CollabPhase::Connecting;
  c.set_status("Starting the server", false);
  return std::nullopt;
}

void make_code(CollabClient& c) {
  // invite_asked is set once the request is sent, so further clicks send no second one while it
  // holds.
  if (c.phase != CollabPhase::Live || c.role != SelfRole::Owner || c.invite_asked) return;
  if (trim_white_space(c.public_address).empty()) {
    return c.set_status("Enter the address friends reach this PC at", true);
  }
  json::Value op = json::Value::object();
  op.set("address", invite_address(c.public_address, c.port));
  op.set("op", "invite");
  c.send_request(std::move(op));
  c.invite_asked = true;
}

void join_with_code(CollabClient& c, std::string_view invite, std::string_view name) {
  if (c.phase != CollabPhase::Idle && c.phase != CollabPhase::Failed) return;
  c.stop();
  const std::string trimmed_name(trim_white_space(name));
  if (trimmed_name.empty()) return c.stop_with_message("Enter your name");
  // Role, mode and phase are set only after start() succeeds, so a failed start never shows as
  // Connecting.
  if (!c.start()) return;
  c.role = SelfRole::Member;
  c.mode = CollabMode::JoinByCode;
  c.display_name = trimmed_name;
  c.phase = CollabPhase::Connecting;
  json::Value op = json::Value::object();
  // The code is only trimmed here; a blank or malformed one is sent all the same.
  op.set("invite", trim_white_space(invite));
  op.set("name", trimmed_name);
  op.set("op", "join");
  c.send_request(std::move(op));
  c.set_status("Joining", false);
}

// Phase and status are set after stop(), so the client ends Idle with no old message showing,
// whatever it was doing.
void stop_session(CollabClient& c) {
  c.stop();
  c.phase = CollabPhase::Idle;
  c.status.reset();
}

void leave_project(CollabClient& c) {
  if (c.project_folder) {
    json::Value op = json::Value::object();
    op.set("key", session_key(*c.project_folder));
    op.set("op", "forget");
    c.send_request(std::move(op));
  }
  // With the role Unknown, make_code does nothing and ensure_live_session starts no new session.
  // The phase stays as it was, since nothing here stops the client.
  c.role = SelfRole::Unknown;
}

}  // namespace hv::editor

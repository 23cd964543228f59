#include "play/mcp/game_channel.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>

#include "json/text/reader.h"
#include "json/text/writer.h"
#include "platform/fs/files.h"
#include "play/mcp/tool_result.h"

namespace hv::play {
namespace {

struct Socket {
  int fd = -1;
  ~Socket() {
    if (fd >= 0) ::close(fd);
  }
};

std::unexpected<GameCallError> call_error(bool connect_failed, std::string message) {
  return std::unexpected(GameCallError{connect_failed, std::move(message)});
}

timeval to_timeval(std::chrono::milliseconds ms) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(ms.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((ms.count() % 1000) * 1000);
  return tv;
}

// Connects within the limit; the system's text on failure.
Status connect_loopback(int fd, std::uint16_t port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int flags = ::fcntl(fd, F_GETFL, 0);
  ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (errno != EINPROGRESS) return fail(system_error_text(errno));
    pollfd p{fd, POLLOUT, 0};
    int left = static_cast<int>(kConnectTimeout.count());
    auto deadline = std::chrono::steady_clock::now() + kConnectTimeout;
    for (;;) {
      int r = ::poll(&p, 1, left);
      if (r > 0) break;
      if (r == 0) return fail("connection timed out");
      if (errno != EINTR) return fail(system_error_text(errno));
      left = static_cast<int>(std::max<std::int64_t>(
          0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count()));
    }
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return fail(system_error_text(errno));
    if (err != 0) return fail(system_error_text(err));
  }
  ::fcntl(fd, F_SETFL, flags);
  return {};
}

std::string read_error_text(int err) {
  if (err == EAGAIN || err == EWOULDBLOCK) return "the read timed out";
  return system_error_text(err);
}

}  // namespace

std::string game_request_bytes(std::uint16_t port, const json::Value& command) {
  const std::string body = json::to_text(command);
  std::string request = "POST / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                        "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                        "\r\nConnection: close\r\n\r\n";
  request += body;
  return request;
}

std::expected<json::Value, GameCallError> send_game_command(std::uint16_t port, const json::Value& command,
                                                            std::chrono::milliseconds read_timeout,
                                                            std::size_t reply_limit) {
  Socket s;
  s.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s.fd < 0) return call_error(true, system_error_text(errno));
  if (auto connected = connect_loopback(s.fd, port); !connected) return call_error(true, connected.error().message);

  timeval rcv = to_timeval(read_timeout);
  timeval snd = to_timeval(kWriteTimeout);
  if (::setsockopt(s.fd, SOL_SOCKET, SO_RCVTIMEO, &rcv, sizeof rcv) != 0 ||
      ::setsockopt(s.fd, SOL_SOCKET, SO_SNDTIMEO, &snd, sizeof snd) != 0)
    return call_error(false, system_error_text(errno));
  int one = 1;
  ::setsockopt(s.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

  const std::string request = game_request_bytes(port, command);
  for (std::size_t sent = 0; sent < request.size();) {
    ssize_t n = ::send(s.fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return call_error(false, "the write timed out");
      return call_error(false, system_error_text(errno));
    }
    sent += static_cast<std::size_t>(n);
  }

  std::string reply;
  char buf[16384];
  for (;;) {
    ssize_t n = ::recv(s.fd, buf, sizeof buf, 0);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == ECONNRESET && !reply.empty()) break;
      return call_error(false, read_error_text(errno));
    }
    reply.append(buf, static_cast<std::size_t>(n));
    if (reply.size() > reply_limit)
      return call_error(false, "the reply is larger than " + std::to_string(reply_limit) + " bytes");
  }

  std::size_t end = reply.find("\r\n\r\n");
  if (end == std::string::npos) return call_error(false, "reply has no HTTP header end");
  auto body = json::parse(std::string_view(reply).substr(end + 4));
  if (!body) return call_error(false, "reply is not JSON: " + body.error().message);
  return std::move(*body);
}

std::chrono::milliseconds command_read_timeout(std::string_view command, const json::Value& args) {
  using std::chrono::milliseconds;
  if (command == "wait") {
    double t = 10;
    if (const json::Value* v = args.find("timeout"); v && v->is_number()) t = v->as_double();
    if (!(t >= 0)) t = 0;  // also catches NaN
    if (t > 300) t = 300;
    return milliseconds(40000 + static_cast<std::int64_t>(std::ceil(t * 1000)));
  }
  if (command == "drive") return milliseconds(340000);
  if (command == "record") return milliseconds(190000);
  if (command == "playtest") return milliseconds(610000);
  return milliseconds(40000);
}

std::string game_call_failure_text(std::uint16_t port, const GameCallError& error) {
  const std::string p = std::to_string(port);
  if (error.connect_failed)
    return "No game answers on 127.0.0.1:" + p + " (" + error.message +
           "). Start one with game_start {\"folder\": \"<game folder>\"}, run `halvern-play <folder> --agent " + p +
           "` yourself, or point at another port with game_attach.";
  return "The game on port " + p + " did not answer: " + error.message;
}

json::Value run_command_tool(std::uint16_t port, std::string_view command, json::Value args) {
  if (!args.is_object()) args = json::Value::object();
  auto size = take_picture_size(command, args);
  if (!size) return std::move(size.error());
  args.set("cmd", command);
  const std::chrono::milliseconds timeout = command_read_timeout(command, args);
  auto reply = send_game_command(port, args, timeout);
  if (!reply) return text_tool_result(game_call_failure_text(port, reply.error()), true);
  return reply_to_tool_result(command, *reply, size->value_or(0));
}

}  // namespace hv::play

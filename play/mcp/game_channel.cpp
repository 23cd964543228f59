/*
 * Carries one command to a running game and brings its answer back as a tool result. Each call
 * opens its own loopback connection, posts the command as JSON, reads until the game closes, and
 * parses what follows the HTTP header. Errors record whether the connection itself failed, because
 * the advice given to the agent depends on it.
 */
#include "play/mcp/game_channel.h"

#include <sys/socket.h>

#include <cerrno>

#include "json/text/reader.h"
#include "json/text/writer.h"
#include "platform/fs/files.h"
#include "platform/net/loopback.h"
#include "play/mcp/tool_result.h"

namespace hv::play {
namespace {

std::unexpected<GameCallError> call_error(bool connect_failed, std::string message) {
  return std::unexpected(GameCallError{connect_failed, std::move(message)});
}

std::string read_error_text(int err) {
  // A receive timeout on a socket shows up as one of these codes, whose system text would not say
  // that time ran out.
  if (err == EAGAIN || err == EWOULDBLOCK) return "the read timed out";
  return system_error_text(err);
}

}  // namespace

std::string game_request_bytes(std::uint16_t port, const json::Value& command) {
  const std::string body = json::to_text(command);
  // The length counts the body's bytes, not its characters. "Connection: close" matters to the
  // reader, which takes the end of the stream as the end of the reply.
  std::string request = "POST / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                        "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                        "\r\nConnection: close\r\n\r\n";
  request += body;
  return request;
}

std::expected<json::Value, GameCallError> send_game_command(std::uint16_t port, const json::Value& command,
                                                            std::chrono::milliseconds read_timeout,
                                                            std::size_t reply_limit) {
  Result<net::Socket> connected = net::connect_loopback(port, kConnectTimeout);
  // The one place that reports a failed connection; the later errors mean that something did
  // accept it.
  if (!connected) return call_error(true, connected.error().message);
  const net::Socket& s = *connected;
  if (Status timed = net::set_receive_timeout(s, read_timeout); !timed) return call_error(false, timed.error().message);
  if (Status timed = net::set_send_timeout(s, kWriteTimeout); !timed) return call_error(false, timed.error().message);
  (void)net::set_no_delay(s);

  const std::string request = game_request_bytes(port, command);
  for (std::size_t sent = 0; sent < request.size();) {
    // MSG_NOSIGNAL turns a connection closed by the game into an error code instead of a SIGPIPE,
    // which by default ends the process. A send may take only part of the bytes, hence the loop.
    ssize_t n = ::send(s.fd(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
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
    ssize_t n = ::recv(s.fd(), buf, sizeof buf, 0);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      // A reset after some bytes have come counts as the end of the reply; what arrived must still
      // pass the header and JSON checks below.
      if (errno == ECONNRESET && !reply.empty()) break;
      return call_error(false, read_error_text(errno));
    }
    reply.append(buf, static_cast<std::size_t>(n));
    // The limit covers the HTTP header too, and is tested after each read, so the text held can
    // pass it by at most one buffer.
    if (reply.size() > reply_limit)
      return call_error(false, "the reply is larger than " + std::to_string(reply_limit) + " bytes");
  }

  std::size_t end = reply.find("\r\n\r\n");
  if (end == std::string::npos) return call_error(false, "reply has no HTTP header end");
  auto body = json::parse(std::string_view(reply).substr(end + 4));
  if (!body) return call_error(false, "reply is not JSON: " + body.error().message);
  return std::move(*body);
}

std::chrono::milliseconds command_read_timeout(const engine::CommandSet& commands, std::string_view command,
                                               const json::Value& args) {
  const engine::CommandRow* row = commands.find(command);
  // An unknown command gets the limit of a default row, so it can still be sent and answered by
  // the game.
  const std::chrono::milliseconds limit =
      row ? engine::call_time_limit(*row, args) : std::chrono::seconds(engine::CommandRow{}.time_limit_s);
  return limit + kReadTimeoutMargin;
}

std::string game_call_failure_text(std::uint16_t port, const GameCallError& error) {
  const std::string p = std::to_string(port);
  // Only here does starting a game or changing the port help; in the other case something is
  // already listening there.
  if (error.connect_failed)
    return "No game answers on 127.0.0.1:" + p + " (" + error.message +
           "). Start one with game_start {\"folder\": \"<game folder>\"}, run `halvern-play <folder> --agent " + p +
           "` yourself, or point at another port with game_attach.";
  return "The game on port " + p + " did not answer: " + error.message;
}

json::Value run_command_tool(std::uint16_t port, const engine::CommandSet& commands, std::string_view command,
                             json::Value args) {
  if (!args.is_object()) args = json::Value::object();
  const engine::CommandRow* row = commands.find(command);
  // Runs before anything is sent, as it may change the arguments or refuse them; a refusal is
  // already a finished tool result.
  auto size = take_picture_size(row, args);
  if (!size) return std::move(size.error());
  args.set("cmd", command);
  const std::chrono::milliseconds timeout = command_read_timeout(commands, command, args);
  auto reply = send_game_command(port, args, timeout);
  if (!reply) return text_tool_result(game_call_failure_text(port, reply.error()), true);
  // The size was held back for this step, with 0 standing for none given.
  return reply_to_tool_result(row, *reply, size->value_or(0));
}

}  // namespace hv::play

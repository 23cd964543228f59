#pragma once
// A TLS connection on a socket, served by one thread: the owner pumps bytes
// in when the socket is readable and out when it is writable (or waits for
// both with the blocking helpers below), and reads and writes whole lines.
// The socket is non-blocking and never raises SIGPIPE.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "net/tls/tls_channel.h"
#include "net/wire/relay_line.h"
#include "platform/core/result.h"
#include "platform/net/loopback.h"

namespace hv::net {

class TlsLink {
 public:
  enum class Pump { Open, Closed, Failed };

  // Takes over `socket` (made non-blocking) for the server's or the
  // client's side; lines longer than `line_limit` fail the link.
  static Result<TlsLink> accept(const TlsContext& context, Socket socket, std::size_t line_limit);
  static Result<TlsLink> connect(const TlsContext& context, Socket socket, std::size_t line_limit);

  int fd() const { return socket_.fd(); }
  Socket& socket() { return socket_; }
  // The handshake is done.
  bool open() const { return channel_.state() == TlsChannel::State::Open; }
  // What one pump_in reads at the most unless told less: enough for a burst
  // of lines, little enough that one busy peer does not hold up the others.
  static constexpr std::size_t kPumpBytes = 256 * 1024;
  // Reads up to `max_bytes` (at least 1) the socket holds, moves the
  // handshake on and decrypts. Closed when the other end closed; Failed
  // with error() on a broken connection or TLS.
  Pump pump_in(std::size_t max_bytes = kPumpBytes);
  // Whether the last pump_in stopped at `max_bytes` with more to read.
  bool more_to_read() const { return more_to_read_; }
  // Every byte read from the socket so far, TLS records included.
  std::uint64_t bytes_in() const { return bytes_in_; }
  // Every byte sent on the socket so far.
  std::uint64_t bytes_out() const { return bytes_out_; }
  // The next whole line read, without its LF (and one CR before it).
  // TooLong fails the link.
  LineCut next_line(std::string& line);
  // Encrypts `line` and its LF for the socket; false once the link failed.
  bool write_line(std::string_view line);
  // Sends what the socket takes now.
  Pump pump_out();
  // Encrypted bytes still waiting for the socket.
  std::size_t waiting_bytes() const { return out_.size() - out_start_; }
  // Sends a close_notify (best effort, without waiting) and shuts the
  // socket down.
  void close();
  // The certificate pin the other end showed, once open.
  std::string peer_pin() const { return channel_.peer_pin(); }
  const std::string& error() const { return error_; }

 private:
  TlsLink(TlsChannel channel, Socket socket, std::size_t line_limit)
      : channel_(std::move(channel)), socket_(std::move(socket)), lines_(line_limit) {}
  void collect_outgoing();
  Pump failed(std::string text);

  TlsChannel channel_;
  Socket socket_;
  LineSplitter lines_;
  std::string plain_;
  std::string out_;
  std::size_t out_start_ = 0;
  std::string error_;
  std::uint64_t bytes_in_ = 0;
  std::uint64_t bytes_out_ = 0;
  bool more_to_read_ = false;
};

// Blocking use, for a client talking to one server at a time. Each waits
// until `deadline` at most.
using TlsClock = std::chrono::steady_clock;

// Connects to "host:port" (or "[v6]:port"), shakes hands and compares the
// server's pin with `pin`; a server that shows another certificate is left
// before anything is sent. Errors name the address.
Result<TlsLink> connect_pinned(const TlsContext& context, std::string_view address, std::string_view pin,
                               std::size_t line_limit, std::chrono::milliseconds timeout);
// Sends every waiting byte.
Status flush_link(TlsLink& link, TlsClock::time_point deadline);
// The next line; "the connection closed" when the other end closed first.
Result<std::string> read_link_line(TlsLink& link, TlsClock::time_point deadline);

// The texts of a pin that does not match and of a server that took too long.
inline constexpr std::string_view kPinMismatch =
    "the host's certificate is not the one this code was made for; ask the host for a new code";
inline constexpr std::string_view kNoAnswer = "the host did not answer in time";

}  // namespace hv::net

#pragma once
// TCP on the loopback interface: a listener on 127.0.0.1, accepted and
// outgoing connections, reads with a time-out, whole writes, and the owner
// of the socket at the other end of a connection. Only what a local command
// channel needs; nothing here reaches beyond this machine.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/result.h"

namespace hv::net {

// An IPv4 address and port, both in host order.
struct Endpoint {
  uint32_t address = 0;
  uint16_t port = 0;
  bool operator==(const Endpoint&) const = default;
};

inline constexpr uint32_t kLoopback = 0x7f000001;  // 127.0.0.1

// "127.0.0.1:7777".
std::string endpoint_text(Endpoint endpoint);

// Owns one socket descriptor; closing twice is harmless.
class Socket {
 public:
  Socket() = default;
  explicit Socket(int fd) : fd_(fd) {}
  Socket(Socket&& other) noexcept : fd_(other.release()) {}
  Socket& operator=(Socket&& other) noexcept;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket() { close(); }

  int fd() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release();
  void close();

 private:
  int fd_ = -1;
};

struct Listener {
  Socket socket;
  Endpoint local;  // as bound; port 0 asks for a free one
};

// Binds and listens on 127.0.0.1; the error is the system's text.
Result<Listener> listen_loopback(uint16_t port);

// Stops a listener: a thread blocked in accept_connection on it returns
// with an error, and no new connection is taken.
void shut_down_listener(const Socket& listener);

struct Accepted {
  Socket socket;
  Endpoint peer;   // the connecting socket's own address
  Endpoint local;  // this end's address
};

// Failed: the system refused (no descriptors left, a listener shut down);
// TimedOut: none came within the listener's receive time-out; Again: the
// connection went away before it was taken, or a signal came.
enum class AcceptFailure { Failed, NotInternet, TimedOut, Again };

// Waits for the next connection. A connection whose address is neither IPv4
// nor IPv6 is closed and reported as NotInternet; IPv6 peers (never seen on
// an IPv4 listener) are reported the same way, as this layer speaks IPv4.
std::expected<Accepted, AcceptFailure> accept_connection(const Listener& listener);

// Connects to 127.0.0.1:port, giving up after `timeout`; the error is the
// system's text, or "connection timed out".
Result<Socket> connect_loopback(uint16_t port, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Reads what has arrived, waiting at most `timeout` (rounded up to whole
// milliseconds; zero or less is treated as 1 ms). 0 bytes means the other
// end closed. A time-out fails with kTimedOut.
inline constexpr std::string_view kTimedOut = "timed out";
Result<size_t> receive(const Socket& socket, char* buffer, size_t size, std::chrono::nanoseconds timeout);
// Reads what has arrived without waiting; fails with kNothingYet when
// nothing has.
inline constexpr std::string_view kNothingYet = "nothing has arrived yet";
Result<size_t> receive_arrived(const Socket& socket, char* buffer, size_t size);

// Writes every byte; interrupted writes are retried, a write that moves
// nothing ends with an error. Never raises SIGPIPE.
Status send_all(const Socket& socket, std::string_view bytes);
// Writes what the socket takes now, without waiting: the count, 0 when it
// takes nothing yet. Never raises SIGPIPE.
Result<size_t> send_now(const Socket& socket, std::string_view bytes);

// A send that cannot move a byte for `timeout` fails; so does a read that
// gets nothing for its `timeout`.
Status set_send_timeout(const Socket& socket, std::chrono::milliseconds timeout);
Status set_receive_timeout(const Socket& socket, std::chrono::milliseconds timeout);

// Ends this side's sending: the other end reads what was sent, then the end
// of input. Reading goes on.
void shut_down_sending(const Socket& socket);

// Sends each write at once instead of coalescing small ones.
Status set_no_delay(const Socket& socket);

// On a listener: a connection is handed to accept once its first bytes (or
// its end) have arrived, or once `wait` has passed without any.
Status set_accept_deferral(const Socket& listener, std::chrono::seconds wait);

// The user id that owns the TCP socket whose own address is `local` and
// whose peer is `remote`, from the kernel's socket table: asked of the
// socket diagnostics interface, else read from /proc/net/tcp. Nothing when
// the socket is not in the table.
std::optional<uint32_t> tcp_socket_owner(Endpoint local, Endpoint remote);

// The same lookup in the text of /proc/net/tcp.
std::optional<uint32_t> socket_owner_in_table(std::string_view table, Endpoint local, Endpoint remote);

// The effective user id of this process.
uint32_t current_user();

}  // namespace hv::net

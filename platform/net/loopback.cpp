/*
 * Wraps IPv4 TCP sockets on the loopback address and finds the user who owns one end of a
 * connection. Endpoints hold address and port in host byte order and are converted where they meet
 * a sockaddr, a netlink message or the kernel's table. The owner question goes to the kernel over
 * netlink first, and /proc/net/tcp is read only when that gives no usable answer. Time-outs are
 * socket options that outlast the call that set them: connect_loopback clears its own, while
 * receive sets a new one when it has to wait.
 */
#include "platform/net/loopback.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "platform/fs/files.h"

namespace hv::net {

namespace {

constexpr int kBacklog = 128;
constexpr uint8_t kTimeWait = 6;  // TCP_TIME_WAIT: a closed socket that no process owns

sockaddr_in to_sockaddr(Endpoint e) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(e.port);
  a.sin_addr.s_addr = htonl(e.address);
  return a;
}

Endpoint from_sockaddr(const sockaddr_in& a) { return {ntohl(a.sin_addr.s_addr), ntohs(a.sin_port)}; }

// 1500 ms becomes 1 s and 500000 us. Zero stays zero, which the kernel takes as no time limit at
// all, so callers that mean a very short wait must pass at least 1 ms.
timeval to_timeval(std::chrono::milliseconds ms) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(ms.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((ms.count() % 1000) * 1000);
  return tv;
}

std::unexpected<Error> system_failure(int err) { return fail(system_error_text(err)); }

// Missing is the kernel's definite answer that no such socket exists and ends the search.
// Unavailable means no usable answer and sends tcp_socket_owner on to the table.
enum class Lookup { Found, Missing, Unavailable };

// Sends one request and reads one reply. `uid` is written only when the result is Found.
Lookup query_socket_diag(const Socket& nl, uint32_t sequence, Endpoint local, Endpoint remote, uint32_t& uid) {
  struct {
    nlmsghdr header;
    inet_diag_req_v2 request;
  } message{};
  message.header.nlmsg_len = sizeof message;
  message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  // Without a dump flag the kernel looks up the one socket with these addresses instead of listing
  // them all.
  message.header.nlmsg_flags = NLM_F_REQUEST;
  message.header.nlmsg_seq = sequence;
  inet_diag_req_v2& r = message.request;
  r.sdiag_family = AF_INET;
  r.sdiag_protocol = IPPROTO_TCP;
  r.idiag_states = ~0u;
  r.id.idiag_sport = htons(local.port);
  r.id.idiag_dport = htons(remote.port);
  const uint32_t src = htonl(local.address), dst = htonl(remote.address);
  std::memcpy(r.id.idiag_src, &src, sizeof src);
  std::memcpy(r.id.idiag_dst, &dst, sizeof dst);
  // With no cookie given, the addresses alone decide the match.
  r.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  r.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  // The port id left at zero addresses the kernel itself.
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(nl.fd(), &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0)
    return Lookup::Unavailable;
  // The reply is read in place through an nlmsghdr pointer, so the buffer needs that type's
  // alignment.
  alignas(nlmsghdr) char buffer[8192];
  ssize_t n;
  do n = ::recv(nl.fd(), buffer, sizeof buffer, 0);
  while (n < 0 && errno == EINTR);
  // The size is cast to signed so that a failed recv, n = -1, counts as too short; compared as
  // unsigned it would pass as a huge length.
  if (n < static_cast<ssize_t>(sizeof(nlmsghdr))) return Lookup::Unavailable;
  const auto* h = reinterpret_cast<const nlmsghdr*>(buffer);
  // A different sequence number marks the answer to some other question, which must not be taken
  // for this one.
  if (!NLMSG_OK(h, static_cast<unsigned>(n)) || h->nlmsg_seq != sequence) return Lookup::Unavailable;
  if (h->nlmsg_type == NLMSG_ERROR) {
    const auto* e = static_cast<const nlmsgerr*>(NLMSG_DATA(h));
    // ENOENT says that no socket has these addresses. Other errors say nothing about the socket,
    // so the table is still worth asking.
    return e->error == -ENOENT ? Lookup::Missing : Lookup::Unavailable;
  }
  if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY || h->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
    return Lookup::Unavailable;
  const auto* m = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
  // A socket in TIME_WAIT has no owner; a live one may share its addresses.
  if (m->idiag_state == kTimeWait) return Lookup::Unavailable;
  uid = m->idiag_uid;
  return Lookup::Found;
}

// The socket diagnostics interface answers for exactly one socket, found by
// its addresses, however many sockets the machine has. Each thread keeps its
// own netlink socket, as a busy server asks once per connection; one that
// failed is opened anew on the next question, so no half-read answer lingers.
Lookup ask_socket_diag(Endpoint local, Endpoint remote, uint32_t& uid) {
  thread_local Socket nl;
  thread_local uint32_t sequence = 0;
  if (!nl.valid()) nl = Socket(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
  if (!nl.valid()) return Lookup::Unavailable;
  const Lookup found = query_socket_diag(nl, ++sequence, local, remote, uid);
  if (found == Lookup::Unavailable) nl.close();
  return found;
}

// The whole text must be a number: empty text, a trailing character or a value beyond 32 bits
// gives nullopt. "1F90" gives 8080, "1F90 " gives nothing.
std::optional<uint32_t> hex_field(std::string_view text, int base = 16) {
  uint32_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, base);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

// "0100007F:1F90": the address as the kernel's 32-bit word in this
// machine's byte order, then the port.
std::optional<Endpoint> table_endpoint(std::string_view text) {
  const size_t colon = text.find(':');
  // An IPv4 address is exactly eight digits. This also refuses text without a colon, as npos is
  // not 8.
  if (colon != 8) return std::nullopt;
  const std::optional<uint32_t> word = hex_field(text.substr(0, colon));
  const std::optional<uint32_t> port = hex_field(text.substr(colon + 1));
  if (!word || !port || *port > 0xffff) return std::nullopt;
  // On a little-endian machine 0100007F lies in memory as 7F 00 00 01, which is network order, so
  // ntohl gives 0x7F000001, or 127.0.0.1. The port is printed as a plain number and needs no swap.
  return Endpoint{ntohl(*word), static_cast<uint16_t>(*port)};
}

}  // namespace

std::string endpoint_text(Endpoint e) {
  return std::to_string(e.address >> 24) + "." + std::to_string((e.address >> 16) & 0xff) + "." +
         std::to_string((e.address >> 8) & 0xff) + "." + std::to_string(e.address & 0xff) + ":" +
         std::to_string(e.port);
}

// Closes the descriptor held so far before taking the other's. Without the self check, a move onto
// itself would close the descriptor it should keep.
Socket& Socket::operator=(Socket&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.release();
  }
  return *this;
}

// The caller takes over the descriptor and must close it; this object is left empty.
int Socket::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

// Resetting to -1 makes a second close harmless; otherwise it could close an unrelated file that
// had since been given the same number.
void Socket::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

Result<Listener> listen_loopback(uint16_t port) {
  Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!s.valid()) return system_failure(errno);
  // Lets a restarted server bind its port while old connections on it are still in TIME_WAIT.
  const int one = 1;
  ::setsockopt(s.fd(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a = to_sockaddr({kLoopback, port});
  if (::bind(s.fd(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return system_failure(errno);
  if (::listen(s.fd(), kBacklog) != 0) return system_failure(errno);
  // For port 0 the kernel picks a free port, so the address is read back and the Listener carries
  // the real one.
  socklen_t len = sizeof a;
  if (::getsockname(s.fd(), reinterpret_cast<sockaddr*>(&a), &len) != 0) return system_failure(errno);
  return Listener{std::move(s), from_sockaddr(a)};
}

// Wakes a thread blocked in accept, whose call then fails, yet keeps the descriptor open so that
// its number cannot be reused under that thread.
void shut_down_listener(const Socket& listener) {
  if (listener.valid()) ::shutdown(listener.fd(), SHUT_RDWR);
}

// Again covers a signal or a peer that gave up before it was accepted; the listener is still good
// and the caller may just retry. TimedOut appears when the listener's receive time-out passes, as
// accept obeys it too.
std::expected<Accepted, AcceptFailure> accept_connection(const Listener& listener) {
  sockaddr_storage peer{};
  socklen_t len = sizeof peer;
  Socket s(::accept4(listener.socket.fd(), reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC));
  if (!s.valid()) {
    if (errno == EAGAIN || errno == EWOULDBLOCK) return std::unexpected(AcceptFailure::TimedOut);
    if (errno == EINTR || errno == ECONNABORTED) return std::unexpected(AcceptFailure::Again);
    return std::unexpected(AcceptFailure::Failed);
  }
  if (peer.ss_family != AF_INET) return std::unexpected(AcceptFailure::NotInternet);
  // The listener is bound to one address, so each connection's own end is
  // exactly that address.
  return Accepted{std::move(s), from_sockaddr(reinterpret_cast<const sockaddr_in&>(peer)), listener.local};
}

Result<Socket> connect_loopback(uint16_t port, std::chrono::milliseconds timeout) {
  Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!s.valid()) return system_failure(errno);
  // A blocking connect waits at most the send time-out, which is cleared
  // again afterwards so that later writes are not limited by it.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // Raised to at least 1 ms, since zero would remove the limit.
  if (Status set = set_send_timeout(s, std::max(timeout, std::chrono::milliseconds(1))); !set)
    return std::unexpected(set.error());
  sockaddr_in a = to_sockaddr({kLoopback, port});
  if (::connect(s.fd(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    // The time-out passed with the connection still on its way.
    if (errno == EINPROGRESS) return fail("connection timed out");
    if (errno != EINTR) return system_failure(errno);
    // Interrupted: the connection goes on by itself; wait for it to finish
    // or fail within what is left of the time.
    pollfd p{s.fd(), POLLOUT, 0};
    for (;;) {
      // Worked out anew each round, so repeated signals cannot stretch the wait. Rounding up keeps
      // 0.4 ms from becoming 0 and giving up early; a deadline already past gives 0, one last look
      // without waiting.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      const int r = ::poll(&p, 1, static_cast<int>(std::max<int64_t>(left.count(), 0)));
      if (r > 0) break;
      if (r == 0) return fail("connection timed out");
      if (errno != EINTR) return system_failure(errno);
    }
    // poll reports the socket ready for a failed connection as well as a finished one; SO_ERROR
    // tells them apart, with 0 for connected.
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(s.fd(), SOL_SOCKET, SO_ERROR, &err, &len) != 0) return system_failure(errno);
    if (err != 0) return system_failure(err);
  }
  if (Status set = set_send_timeout(s, std::chrono::milliseconds(0)); !set) return std::unexpected(set.error());
  return s;
}

Status set_send_timeout(const Socket& socket, std::chrono::milliseconds timeout) {
  const timeval tv = to_timeval(timeout);
  if (::setsockopt(socket.fd(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) != 0) return system_failure(errno);
  return {};
}

Status set_receive_timeout(const Socket& socket, std::chrono::milliseconds timeout) {
  const timeval tv = to_timeval(timeout);
  if (::setsockopt(socket.fd(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) return system_failure(errno);
  return {};
}

namespace {
// One read with `flags`; `would_block` is the failure's text when nothing
// could be read without waiting (or within the socket's time-out).
Result<size_t> receive_once(const Socket& socket, char* buffer, size_t size, int flags,
                            std::string_view would_block) {
  for (;;) {
    const ssize_t n = ::recv(socket.fd(), buffer, size, flags);
    // Zero is a success too: for a non-empty buffer it means the peer has ended its sending.
    if (n >= 0) return static_cast<size_t>(n);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return fail(std::string(would_block));
    return system_failure(errno);
  }
}
}  // namespace

Result<size_t> receive(const Socket& socket, char* buffer, size_t size, std::chrono::nanoseconds timeout) {
  // What has arrived already is taken without a wait, so the time-out is
  // only set when the read has to wait.
  Result<size_t> arrived = receive_arrived(socket, buffer, size);
  // The message text serves as the signal here: data, end of stream and real failures return at
  // once, and only kNothingYet leads on to the wait.
  if (arrived || arrived.error().message != kNothingYet) return arrived;
  // Rounds up to whole milliseconds: 1 ns becomes 1 ms and 1'500'000 ns becomes 2 ms. Rounding
  // down could give 0, an endless wait.
  const int64_t ns = std::max<int64_t>(timeout.count(), 1);
  if (Status set = set_receive_timeout(socket, std::chrono::milliseconds((ns + 999'999) / 1'000'000)); !set)
    return std::unexpected(set.error());
  return receive_once(socket, buffer, size, 0, kTimedOut);
}

// MSG_DONTWAIT affects this one call and leaves the socket's mode and time-out as they are.
Result<size_t> receive_arrived(const Socket& socket, char* buffer, size_t size) {
  return receive_once(socket, buffer, size, MSG_DONTWAIT, kNothingYet);
}

// May take only part of `bytes`, and returns 0 when the send buffer is full; the caller keeps the
// rest for later. MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE.
Result<size_t> send_now(const Socket& socket, std::string_view bytes) {
  for (;;) {
    const ssize_t n = ::send(socket.fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return size_t{0};
    return system_failure(errno);
  }
}

// Loops over partial sends until everything is taken. A send time-out limits each send, not the
// whole, and after a failure an unknown part may already have gone out.
Status send_all(const Socket& socket, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(socket.fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return system_failure(errno);
    }
    if (n == 0) return fail("the connection took no more bytes");
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

// The peer sees the end of the stream after the data already sent, while this side can still
// receive.
void shut_down_sending(const Socket& socket) {
  if (socket.valid()) ::shutdown(socket.fd(), SHUT_WR);
}

// Turns off Nagle's algorithm, so small writes are not held back until earlier data is
// acknowledged.
Status set_no_delay(const Socket& socket) {
  const int one = 1;
  if (::setsockopt(socket.fd(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) != 0) return system_failure(errno);
  return {};
}

Status set_accept_deferral(const Socket& listener, std::chrono::seconds wait) {
  // Clamped before the narrowing cast: -5 becomes 0, which turns the deferral off, and 5000
  // becomes 3600.
  const int seconds = static_cast<int>(std::clamp<int64_t>(wait.count(), 0, 3600));
  if (::setsockopt(listener.fd(), IPPROTO_TCP, TCP_DEFER_ACCEPT, &seconds, sizeof seconds) != 0)
    return system_failure(errno);
  return {};
}

std::optional<uint32_t> socket_owner_in_table(std::string_view table, Endpoint local, Endpoint remote) {
  // Columns: sl local_address rem_address st tx:rx tr:when retrnsmt uid ...
  size_t start = table.find('\n');  // the heading
  // `start` rests on the line feed before the next row, which steps over the heading; a table
  // without a line feed has no rows.
  while (start != std::string_view::npos && start < table.size()) {
    size_t end = table.find('\n', start + 1);
    const std::string_view line =
        table.substr(start + 1, (end == std::string_view::npos ? table.size() : end) - start - 1);
    // Moved on before the row is examined, so each `continue` below goes to the next row.
    start = end;
    std::string_view fields[8];
    size_t count = 0, i = 0;
    // Runs of spaces count as one gap, and splitting stops at the eighth column, the uid.
    while (count < 8) {
      while (i < line.size() && line[i] == ' ') ++i;
      if (i >= line.size()) break;
      const size_t j = std::min(line.find(' ', i), line.size());
      fields[count++] = line.substr(i, j - i);
      i = j;
    }
    if (count < 8) continue;
    const std::optional<Endpoint> l = table_endpoint(fields[1]), r = table_endpoint(fields[2]);
    // A loopback connection has two rows, one per end, with the addresses swapped. Both must match
    // in this order, or the uid of the other end would be returned.
    if (!l || !r || *l != local || *r != remote) continue;
    const std::optional<uint32_t> state = hex_field(fields[3]);
    if (!state || *state == kTimeWait) continue;
    // The uid column is decimal, unlike the others read here: "1000" read as hex would give 4096.
    if (std::optional<uint32_t> uid = hex_field(fields[7], 10)) return uid;
  }
  return std::nullopt;
}

// To learn who is at the far end of an accepted connection, pass the peer's address as `local`. An
// empty result means either no such socket or no way to tell.
std::optional<uint32_t> tcp_socket_owner(Endpoint local, Endpoint remote) {
  uint32_t uid = 0;
  switch (ask_socket_diag(local, remote, uid)) {
    case Lookup::Found: return uid;
    case Lookup::Missing: return std::nullopt;
    case Lookup::Unavailable: break;
  }
  Result<std::string> table = read_file("/proc/net/tcp");
  if (!table) return std::nullopt;
  return socket_owner_in_table(*table, local, remote);
}

// The effective user, not the real one, is the identity to which sockets opened by this process
// normally belong.
uint32_t current_user() { return static_cast<uint32_t>(::geteuid()); }

}  // namespace hv::net

/*
 * Joins a TlsChannel to a non-blocking socket. Received bytes pass through the channel and come
 * out as plain text that is cut into lines; written lines are encrypted into a buffer that leaves
 * only when pump_out runs. The first error is kept, and from then on pumping and writing are
 * refused. The blocking helpers repeat the same cycle of sending, polling and reading until a
 * deadline, and connect_pinned builds on them to shake hands, retry and compare the pin before it
 * hands out a link.
 */
#include "net/tls/tls_link.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "platform/fs/files.h"
#include "platform/net/tcp.h"

namespace hv::net {

Result<TlsLink> TlsLink::accept(const TlsContext& context, Socket socket, std::size_t line_limit) {
  auto channel = TlsChannel::accept(context);
  if (!channel) return std::unexpected(channel.error());
  if (auto s = set_non_blocking(socket, true); !s) return std::unexpected(s.error());
  return TlsLink(std::move(*channel), std::move(socket), line_limit);
}

Result<TlsLink> TlsLink::connect(const TlsContext& context, Socket socket, std::size_t line_limit) {
  auto channel = TlsChannel::connect(context);
  if (!channel) return std::unexpected(channel.error());
  if (auto s = set_non_blocking(socket, true); !s) return std::unexpected(s.error());
  TlsLink link(std::move(*channel), std::move(socket), line_limit);
  // In TLS the client speaks first, so bytes the channel already holds must reach the buffer now.
  // Otherwise the first flush would find nothing to send and both ends would wait for each other.
  link.collect_outgoing();
  return link;
}

// Keeps the first reason, since later failures are often only its consequences. A non-empty error_
// is also the mark by which the other methods know that the link has failed.
TlsLink::Pump TlsLink::failed(std::string text) {
  if (error_.empty()) error_ = std::move(text);
  return Pump::Failed;
}

// Resets the buffer only when all of it was sent. New bytes are appended behind any unsent ones,
// so out_start_ stays right and the TLS records keep their order.
void TlsLink::collect_outgoing() {
  if (out_start_ == out_.size()) {
    out_.clear();
    out_start_ = 0;
  }
  channel_.take_outgoing(out_);
}

TlsLink::Pump TlsLink::pump_in(std::size_t max_bytes) {
  if (!error_.empty()) return Pump::Failed;
  char buffer[65536];
  std::size_t taken = 0;
  bool closed = false;
  more_to_read_ = false;
  // A limit of 0 would ask recv for zero bytes, and its answer of 0 would be taken for the other
  // end closing.
  max_bytes = std::max<std::size_t>(max_bytes, 1);
  for (;;) {
    const ssize_t n = ::recv(socket_.fd(), buffer, std::min(sizeof buffer, max_bytes - taken), 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
      return failed(system_error_text(errno));
    }
    // The other end has finished sending. The loop stops but does not return, so bytes read
    // earlier in this call are still decrypted below.
    if (n == 0) {
      closed = true;
      break;
    }
    channel_.received(std::string_view(buffer, static_cast<std::size_t>(n)));
    taken += static_cast<std::size_t>(n);
    bytes_in_ += static_cast<std::uint64_t>(n);
    // This says that the limit was reached, not that more bytes are certain: the next recv may
    // find nothing.
    if (taken >= max_bytes) {
      more_to_read_ = true;
      break;
    }
  }
  const TlsChannel::State state = channel_.advance(plain_);
  collect_outgoing();
  // Plain text goes to the splitter before the state is judged, so lines that arrived together
  // with a close or a failure can still be taken with next_line.
  if (!plain_.empty()) {
    lines_.append(plain_.data(), plain_.size());
    plain_.clear();
  }
  if (state == TlsChannel::State::Failed) return failed(channel_.error());
  if (state == TlsChannel::State::Closed || closed) return Pump::Closed;
  return Pump::Open;
}

LineCut TlsLink::next_line(std::string& line) {
  const LineCut cut = lines_.next(line);
  if (cut == LineCut::TooLong) failed("a line over the size limit arrived");
  return cut;
}

bool TlsLink::write_line(std::string_view line) {
  if (!error_.empty()) return false;
  // `line` must not hold an LF of its own, or the other end would see two lines.
  std::string text;
  text.reserve(line.size() + 1);
  text.append(line);
  text.push_back('\n');
  if (!channel_.write(text)) {
    failed(channel_.error());
    return false;
  }
  collect_outgoing();
  return true;
}

TlsLink::Pump TlsLink::pump_out() {
  if (!error_.empty()) return Pump::Failed;
  while (out_start_ < out_.size()) {
    const ssize_t n =
        ::send(socket_.fd(), out_.data() + out_start_, out_.size() - out_start_, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR) continue;
      // A full socket buffer is no failure. The rest stays queued, waiting_bytes stays above zero,
      // and the owner calls again once the socket is writable.
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
      return failed(system_error_text(errno));
    }
    out_start_ += static_cast<std::size_t>(n);
    bytes_out_ += static_cast<std::uint64_t>(n);
  }
  // Keep the buffer from holding what was sent long ago.
  if (out_start_ == out_.size()) {
    out_.clear();
    out_start_ = 0;
  } else if (out_start_ >= (1u << 20)) {
    // Erasing moves the unsent tail to the front, so it waits until at least 1 MiB has been sent.
    // With 1,500,000 of 2,000,000 bytes sent, the last 500,000 move and out_start_ returns to 0.
    out_.erase(0, out_start_);
    out_start_ = 0;
  }
  return Pump::Open;
}

// The order matters: the close_notify has to be encrypted, collected and sent before the socket is
// shut down. On a failed link pump_out returns at once and only the shutdown takes effect.
void TlsLink::close() {
  if (!socket_.valid()) return;
  channel_.close();
  collect_outgoing();
  (void)pump_out();
  shut_down_both(socket_);
}

namespace {

// Waits for the socket to be readable or writable; false at the deadline.
bool wait_socket(int fd, bool for_write, TlsClock::time_point deadline) {
  pollfd p{fd, static_cast<short>(POLLIN | (for_write ? POLLOUT : 0)), 0};
  for (;;) {
    // Rounding up turns a remaining 0.4 ms into 1 ms instead of a 0 that would count as the
    // deadline. The time left is worked out anew on each turn, so interrupting signals do not
    // lengthen the wait.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - TlsClock::now());
    if (left.count() <= 0) return false;
    const int r = ::poll(&p, 1, static_cast<int>(left.count()));
    if (r > 0) return true;
    if (r == 0) return false;
    if (errno != EINTR) return true;  // the next read or write reports it
  }
}

}  // namespace

Status flush_link(TlsLink& link, TlsClock::time_point deadline) {
  for (;;) {
    if (link.pump_out() == TlsLink::Pump::Failed) return fail(link.error());
    if (link.waiting_bytes() == 0) return {};
    if (!wait_socket(link.fd(), true, deadline)) return fail(std::string(kNoAnswer));
  }
}

Result<std::string> read_link_line(TlsLink& link, TlsClock::time_point deadline) {
  std::string line;
  for (;;) {
    // Buffered lines come first: one pump can bring several, and polling for a line already here
    // could wait until the deadline.
    const LineCut cut = link.next_line(line);
    if (cut == LineCut::Line) return line;
    if (cut == LineCut::TooLong) return fail(link.error());
    // The awaited answer may depend on a request still in the buffer, so everything is sent before
    // waiting.
    if (auto s = flush_link(link, deadline); !s) return std::unexpected(s.error());
    if (!wait_socket(link.fd(), false, deadline)) return fail(std::string(kNoAnswer));
    const TlsLink::Pump pump = link.pump_in();
    if (pump == TlsLink::Pump::Failed) return fail(link.error());
    if (pump == TlsLink::Pump::Closed) {
      // The pump that reports the close may also have brought the last line. If it brought
      // several, the next call finds them in the buffer.
      if (link.next_line(line) == LineCut::Line) return line;
      return fail("the connection closed");
    }
  }
}

namespace {

// A host's door may let a newcomer go before it has read a word from it,
// when a crowd of strangers from the same address keeps coming: it is
// knocked on again, a few times, while the time allows.
constexpr int kKnocks = 4;
// Four knocks have at most three pauses between them, so an address costs up to 150 ms of
// sleeping.
constexpr auto kKnockPause = std::chrono::milliseconds(50);

struct Handshake {
  Result<TlsLink> link;
  bool unheard = false;  // the host ended it before sending a byte
};

// Sends, waits and reads in turn until the channel is open. The client's last handshake bytes may
// still be in the buffer on return; they go out with the next pump_out, ahead of any line written
// later. If the socket closes just as the channel opens, the link is still returned, so lines
// already received can be read.
Handshake shake_hands(const TlsContext& context, Socket socket, std::size_t line_limit,
                      TlsClock::time_point deadline) {
  (void)set_no_delay(socket);
  auto link = TlsLink::connect(context, std::move(socket), line_limit);
  if (!link) return {std::unexpected(link.error())};
  while (!link->open()) {
    if (auto s = flush_link(*link, deadline); !s) return {std::unexpected(s.error()), link->bytes_in() == 0};
    if (!wait_socket(link->fd(), false, deadline)) return {fail(std::string(kNoAnswer))};
    const TlsLink::Pump pump = link->pump_in();
    if (pump == TlsLink::Pump::Failed) return {fail(link->error()), link->bytes_in() == 0};
    if (pump == TlsLink::Pump::Closed && !link->open()) {
      return {fail("the connection closed during the TLS handshake"), link->bytes_in() == 0};
    }
  }
  return {std::move(*link)};
}

}  // namespace

Result<TlsLink> connect_pinned(const TlsContext& context, std::string_view address, std::string_view pin,
                               std::size_t line_limit, std::chrono::milliseconds timeout) {
  // One deadline covers the resolving, connecting, handshakes and pauses together, so trying more
  // addresses does not extend the timeout.
  const auto deadline = TlsClock::now() + timeout;
  const std::string where(address);
  auto addresses = resolve_address(address);
  if (!addresses) return fail("cannot find the host " + where + ": " + addresses.error().message);
  std::string last_error = "no address";
  for (const SocketAddress& a : *addresses) {
    for (int knock = 1;; ++knock) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TlsClock::now());
      if (left.count() <= 0) break;
      auto socket = connect_address(a, left);
      if (!socket) {
        // A failed connect moves on to the next address, whereas a failed handshake either knocks
        // again here or ends the whole attempt.
        last_error = socket.error().message;
        break;
      }
      Handshake shaken = shake_hands(context, std::move(*socket), line_limit, deadline);
      if (!shaken.link) {
        const std::string error = "cannot reach the host at " + where + ": " + shaken.link.error().message;
        // Knocks again only if the host sent no byte at all and the pause fits in the time left:
        // with 30 ms to go, the 50 ms pause does not, and the error is returned at once.
        if (!shaken.unheard || knock == kKnocks || TlsClock::now() + kKnockPause >= deadline) return fail(error);
        std::this_thread::sleep_for(kKnockPause);
        continue;
      }
      // The handshake itself does not judge the certificate, so this comparison is what ties the
      // link to the expected host. It must stay ahead of the return, since callers may write as
      // soon as they hold the link.
      if (shaken.link->peer_pin() != pin) {
        shut_down_both(shaken.link->socket());
        return fail(std::string(kPinMismatch));
      }
      return std::move(*shaken.link);
    }
  }
  return fail("cannot reach the host at " + where + ": " + last_error);
}

}  // namespace hv::net

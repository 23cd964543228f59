// Fuzz target for the relay's line framing and its server's reading of a
// client's lines. The splitter must cut any bytes, fed in any chunks, into
// the lines a plain reading gives (one CR before the LF dropped, invalid
// UTF-8 made U+FFFD) and stop at a line over its limit. The server, sent
// the bytes over a connection, must answer only with whole JSON lines of
// its own kinds and close the connection once the client's side has ended.
// The first byte sets the chunks' size, the second the splitter's limit.

#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "json/text/reader.h"
#include "net/server/relay_server.h"
#include "net/wire/relay_line.h"
#include "platform/net/tcp.h"
#include "platform/text/utf8.h"

namespace net = hv::net;

namespace {

void check_splitter(std::string_view input, std::size_t chunk, std::size_t limit) {
  net::LineSplitter lines(limit);
  std::size_t fed = 0, start = 0;
  std::string line;
  for (;;) {
    const net::LineCut cut = lines.next(line);
    if (cut == net::LineCut::Line) {
      // The plain reading of the same line.
      const std::size_t lf = input.find('\n', start);
      fuzz::check(lf != std::string_view::npos && lf < fed && lf - start <= limit);
      std::string_view raw = input.substr(start, lf - start);
      if (raw.ends_with('\r')) raw.remove_suffix(1);
      fuzz::check(line == hv::lossy_utf8(raw));
      start = lf + 1;
      continue;
    }
    if (cut == net::LineCut::TooLong) {
      // Only when the bytes already fed hold a line over the limit.
      const std::size_t lf = input.find('\n', start);
      fuzz::check(lf == std::string_view::npos || lf >= fed ? fed - start > limit : lf - start > limit);
      return;
    }
    // Nothing whole is waiting: no LF among the fed bytes.
    const std::size_t lf = input.find('\n', start);
    fuzz::check(lf == std::string_view::npos || lf >= fed);
    if (fed == input.size()) return;
    const std::size_t n = std::min(chunk, input.size() - fed);
    lines.append(input.data() + fed, n);
    fed += n;
  }
}

net::SocketAddress loopback(uint16_t port) {
  net::SocketAddress a;
  a.ip.bytes = {127, 0, 0, 1};
  a.port = port;
  return a;
}

// One relay for the whole run, as a game hosts it.
net::RelayServer& relay() {
  static net::RelayServer* server = [] {
    hv::Result<net::Socket> listener = net::listen_address(loopback(0), 64);
    fuzz::check(listener.has_value() && net::set_non_blocking(*listener, true).has_value());
    net::RelayLimits limits;
    limits.read_timeout = std::chrono::milliseconds(5000);
    hv::Result<net::RelayServer> started = net::RelayServer::start(std::move(*listener), limits);
    fuzz::check(started.has_value());
    return new net::RelayServer(std::move(*started));
  }();
  return *server;
}

void check_server(std::string_view input) {
  hv::Result<net::Socket> client = net::connect_address(loopback(relay().local().port), std::chrono::seconds(5));
  fuzz::check(client.has_value());
  // What the socket takes at once; the rest would wait for the relay.
  (void)net::send_all(*client, input.substr(0, std::min<std::size_t>(input.size(), 64 * 1024)));
  ::shutdown(client->fd(), SHUT_WR);
  net::LineSplitter replies;
  std::string line;
  char chunk[8192];
  for (;;) {
    fuzz::check(fuzz::wait_readable(client->fd(), std::chrono::seconds(10)));  // the relay never leaves a client hanging
    hv::Result<std::size_t> n = net::receive_some(*client, chunk, sizeof chunk);
    if (!n || *n == 0) break;
    replies.append(chunk, *n);
    while (replies.next(line) == net::LineCut::Line) {
      hv::Result<hv::json::Value> value = hv::json::parse(line);
      fuzz::check(value.has_value() && value->is_object());
      const hv::json::Value* type = value->find("type");
      fuzz::check(type && type->is_string());
      const std::string_view t = type->as_string();
      fuzz::check(t == "welcome" || t == "join" || t == "leave" || t == "msg" || t == "pong" || t == "error");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const std::size_t chunk = 1 + data[0];
  const std::size_t limit = data[1] == 0 ? net::kRelayLineLimit : data[1];
  const std::string_view input(reinterpret_cast<const char*>(data) + 2, size - 2);
  check_splitter(input, chunk, limit);
  check_server(input);
  return 0;
}

// Fuzz target for the agent channel's request reader: whatever bytes a
// client sends, then closing its side, must give a request or the text of
// its 400 answer at once, never a crash, a hang or a read beyond the
// buffer. A request read whole must hold what the bytes said: a method and
// target without white space, a body found among the bytes, no body past
// the limit, and a lower-case Content-Type. The header checks on their own (Host, Content-Length)
// must agree with their plain definitions.

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/agent/http_request.h"
#include "net/http/request_reader.h"
#include "platform/net/loopback.h"

namespace engine = hv::engine;
namespace net = hv::net;

namespace {

// A socket buffer takes this much at once without a reader; longer inputs
// are cut, as a client that stopped there would send them.
constexpr size_t kMostBytes = 64 * 1024;

bool has_space(std::string_view text) {
  for (char c : text)
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') return true;
  return false;
}

// The Content-Length rule written plainly: an optional "+", then one or
// more digits, the value within 64 bits.
bool plain_length_ok(std::string_view text, uint64_t& value) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  unsigned __int128 v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<unsigned>(c - '0');
    if (v > UINT64_MAX) return false;
  }
  value = static_cast<uint64_t>(v);
  return true;
}

void check_header_rules(std::string_view text) {
  uint64_t plain = 0;
  const bool ok = plain_length_ok(text, plain);
  const std::optional<uint64_t> parsed = net::parse_content_length(text);
  if (ok != parsed.has_value() || (ok && *parsed != plain)) std::abort();
  // An accepted Host names one of three hosts, whatever port follows.
  if (engine::host_allowed(text)) {
    std::string lower(text);
    for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (!lower.starts_with("127.0.0.1") && !lower.starts_with("localhost") && !lower.starts_with("[::1]"))
      std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), std::min(size, kMostBytes));
  check_header_rules(input.substr(0, std::min<size_t>(input.size(), 64)));

  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) std::abort();
  net::Socket client(ends[0]), server(ends[1]);
  size_t sent = 0;
  while (sent < input.size()) {
    const ssize_t n = ::send(client.fd(), input.data() + sent, input.size() - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  ::shutdown(client.fd(), SHUT_WR);
  const std::string_view arrived = input.substr(0, sent);

  // Everything has arrived and the input has ended, so no read waits: a
  // read that did would show as a time-out of the fuzzer.
  net::RequestReader reader(server, net::RequestClock::now() + std::chrono::seconds(10));
  hv::Result<engine::HttpRequest> request = engine::read_agent_request(reader);
  if (request) {
    if (has_space(request->method) || has_space(request->target) || request->target.empty()) std::abort();
    if (request->body.size() > engine::kBodyLimit) std::abort();
    if (arrived.find(request->body) == std::string_view::npos) std::abort();
    for (char c : request->content_type)
      if (c >= 'A' && c <= 'Z') std::abort();
  } else {
    if (request.error().message.empty()) std::abort();
    // What a refusal still reads: the rest of the input, then its end.
    reader.discard_rest(kMostBytes, std::chrono::seconds(1));
  }
  return 0;
}

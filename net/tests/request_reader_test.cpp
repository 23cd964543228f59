// The request reader of the loopback servers, fed through a socket pair:
// heads it reads, heads it refuses with their texts, and what it does with
// a client that stops sending.

#include "net/http/request_reader.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/loopback.h"

namespace hv::net {
namespace {

using namespace std::chrono_literals;

// The server's end of a socket pair whose client end has sent `bytes` and,
// when `close` is set, ended its side.
struct FedSocket {
  Socket client, server;

  explicit FedSocket(std::string_view bytes, bool close = true) {
    int ends[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    client = Socket(ends[0]);
    server = Socket(ends[1]);
    EXPECT_TRUE(send_all(client, bytes));
    if (close) ::shutdown(client.fd(), SHUT_WR);
  }
};

RequestClock::time_point soon() { return RequestClock::now() + 2s; }

std::string lines(size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += "X-" + std::to_string(i) + ": v\r\n";
  return out;
}

TEST(RequestHead, ReadsAndRefusesHeads) {
  const std::string line_8192 = "X-Long: " + std::string(8192 - std::string_view("X-Long: \r\n").size(), 'a') + "\r\n";
  struct Case {
    std::string name, bytes;
    std::string error;  // empty: read
    std::string method, target;
    uint64_t length = 0;
    std::vector<std::pair<std::string, std::string>> headers;
  };
  const std::vector<Case> cases = {
      {"a POST", "POST /mcp?x=1 HTTP/1.1\r\nHost: 127.0.0.1:7\r\nContent-Length: 5\r\n\r\nhello", "", "POST",
       "/mcp?x=1", 5, {{"Host", "127.0.0.1:7"}, {"Content-Length", "5"}}},
      {"lines ended by LF alone", "GET / HTTP/1.1\nX-A:  1 \n\n", "", "GET", "/", 0, {{"X-A", "1"}}},
      {"no empty line before the end", "GET /x HTTP/1.1\r\nX-A: 1\r\n", "", "GET", "/x", 0, {{"X-A", "1"}}},
      {"a request line alone without its line end", "GET /x", "", "GET", "/x", 0, {}},
      {"no target", "GET\r\n\r\n", "", "GET", "/", 0, {}},
      {"a line without a colon is passed over", "GET / HTTP/1.1\r\nnonsense\r\nX-A: 1\r\n\r\n", "", "GET", "/", 0,
       {{"X-A", "1"}}},
      {"a plus sign", "POST / HTTP/1.1\r\nContent-Length: +7\r\n\r\n", "", "POST", "/", 7, {{"Content-Length", "+7"}}},
      {"the largest length", "POST / HTTP/1.1\r\nContent-Length: 18446744073709551615\r\n\r\n", "", "POST", "/",
       UINT64_MAX, {{"Content-Length", "18446744073709551615"}}},
      {"a length past 64 bits", "POST / HTTP/1.1\r\nContent-Length: 18446744073709551616\r\n\r\n",
       "bad Content-Length"},
      {"a huge length", "POST / HTTP/1.1\r\nContent-Length: 99999999999999999999999999\r\n\r\n", "bad Content-Length"},
      {"a negative length", "POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", "bad Content-Length"},
      {"a length with letters", "POST / HTTP/1.1\r\nContent-Length: 12abc\r\n\r\n", "bad Content-Length"},
      {"a length in hexadecimal", "POST / HTTP/1.1\r\nContent-Length: 0x10\r\n\r\n", "bad Content-Length"},
      {"a sign alone", "POST / HTTP/1.1\r\ncontent-length: +\r\n\r\n", "bad Content-Length"},
      {"an empty length", "POST / HTTP/1.1\r\nContent-Length:\r\n\r\n", "bad Content-Length"},
      {"a bad length after a good one", "POST / HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: x\r\n\r\n",
       "bad Content-Length"},
      {"64 header lines", "GET / HTTP/1.1\r\n" + lines(64) + "\r\n", "", "GET", "/", 0, {}},
      {"65 header lines", "GET / HTTP/1.1\r\n" + lines(65) + "\r\n", "too many headers"},
      {"a line of 8,192 bytes", "GET / HTTP/1.1\r\n" + line_8192 + "\r\n", "", "GET", "/", 0, {}},
      {"a line of 8,193 bytes", "GET / HTTP/1.1\r\nX" + line_8192 + "\r\n", "header line too long"},
      {"a request line without an end", std::string(20000, 'G'), "header line too long"},
      {"not UTF-8", "GET / HTTP/1.1\r\nX-A: \xff\xfe\r\n\r\n", "stream did not contain valid UTF-8"},
  };
  for (const Case& c : cases) {
    FedSocket pair(c.bytes);
    RequestReader reader(pair.server, soon());
    Result<RequestHead> head = read_request_head(reader);
    if (!c.error.empty()) {
      ASSERT_FALSE(head) << c.name;
      EXPECT_EQ(head.error().message, c.error) << c.name;
      EXPECT_FALSE(reader.broken()) << c.name;
      continue;
    }
    ASSERT_TRUE(head) << c.name << ": " << head.error().message;
    EXPECT_EQ(head->method, c.method) << c.name;
    EXPECT_EQ(head->target, c.target) << c.name;
    EXPECT_EQ(head->content_length, c.length) << c.name;
    EXPECT_FALSE(head->nothing_sent) << c.name;
    if (!c.headers.empty()) { EXPECT_EQ(head->headers, c.headers) << c.name; }
  }
}

TEST(RequestHead, FindsHeadersInAnyCaseAndTellsAnEmptyInput) {
  FedSocket pair("POST / HTTP/1.1\r\nX-Token: a\r\nx-token: b\r\n\r\n");
  RequestReader reader(pair.server, soon());
  Result<RequestHead> head = read_request_head(reader);
  ASSERT_TRUE(head);
  EXPECT_EQ(head->header("X-TOKEN"), "a");
  EXPECT_EQ(head->header("missing"), "");

  FedSocket empty("");
  RequestReader none(empty.server, soon());
  head = read_request_head(none);
  ASSERT_TRUE(head);
  EXPECT_TRUE(head->nothing_sent);
}

TEST(RequestHead, ConnectionsCarryOneRequestAfterAnother) {
  // What follows a body stays in the buffer for the next head.
  FedSocket pair("POST /a HTTP/1.1\r\nContent-Length: 2\r\n\r\nhiGET /b HTTP/1.1\r\n\r\n");
  RequestReader reader(pair.server, soon());
  Result<RequestHead> first = read_request_head(reader);
  ASSERT_TRUE(first);
  std::string body;
  ASSERT_TRUE(reader.read_exact(static_cast<size_t>(first->content_length), body));
  EXPECT_EQ(body, "hi");
  Result<RequestHead> second = read_request_head(reader);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->method, "GET");
  EXPECT_EQ(second->target, "/b");
  EXPECT_TRUE(read_request_head(reader)->nothing_sent);
}

TEST(RequestHead, AClientThatStopsSendingMeetsTheDeadline) {
  struct Case {
    std::string name, bytes;
  } cases[] = {{"silent", ""}, {"a head cut short", "POST / HTTP/1.1\r\nHost: x\r\n"}};
  for (const Case& c : cases) {
    FedSocket pair(c.bytes, false);
    const auto begin = RequestClock::now();
    RequestReader reader(pair.server, begin + 200ms);
    Result<RequestHead> head = read_request_head(reader);
    ASSERT_FALSE(head) << c.name;
    EXPECT_EQ(head.error().message, kRequestLate) << c.name;
    EXPECT_TRUE(reader.broken()) << c.name;
    EXPECT_LT(RequestClock::now() - begin, 2s) << c.name;
  }

  // A body that stops part way: the deadline is set anew for it.
  FedSocket pair("POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc", false);
  RequestReader reader(pair.server, soon());
  ASSERT_TRUE(read_request_head(reader));
  reader.set_deadline(RequestClock::now() + 200ms);
  std::string body;
  Status got = reader.read_exact(10, body);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message, kRequestLate);
}

TEST(RequestHead, ABodyTakesMemoryAsItComesNotAsItsHeadClaims) {
  FedSocket pair("abc");
  RequestReader reader(pair.server, soon());
  std::string body;
  Status got = reader.read_exact(size_t{1} << 30, body);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message, "body shorter than Content-Length");
  EXPECT_EQ(body, "abc");
  EXPECT_LT(body.capacity(), size_t{1} << 20);
}

}  // namespace
}  // namespace hv::net

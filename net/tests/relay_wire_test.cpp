// The relay's wire as the server speaks it, over raw loopback sockets:
// replies byte for byte, relayed lines, the size limit and the ids.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "net/tests/relay_fixture.h"
#include "net/wire/relay_line.h"

namespace hv::net {
namespace {

using testing::RawClient;

struct Pair {
  RelayServer server = testing::start_test_relay();
  RawClient a{server.local().port};
  std::unique_ptr<RawClient> b;
  Pair() {
    EXPECT_EQ(a.line(), R"({"id":1,"peers":[],"type":"welcome"})");
    b = std::make_unique<RawClient>(server.local().port);
    EXPECT_EQ(b->line(), R"({"id":2,"peers":[1],"type":"welcome"})");
    EXPECT_EQ(a.line(), R"({"id":2,"type":"join"})");
  }
  // The next line `a` receives after sending `line`, or "<none>" when the
  // server answered nothing before the pong of a ping sent behind it.
  std::string reply_to(const std::string& line) {
    a.send(line);
    a.send("{\"type\":\"ping\",\"t\":\"mark\"}\n");
    std::string first = a.line();
    if (first == R"({"t":"mark","type":"pong"})") return "<none>";
    EXPECT_EQ(a.line(), R"({"t":"mark","type":"pong"})") << line;
    return first;
  }
};

std::string nested_ping(int arrays) {
  return "{\"type\":\"ping\",\"t\":" + std::string(arrays, '[') + std::string(arrays, ']') + "}\n";
}

TEST(RelayWire, RepliesToTheSenderByteForByte) {
  Pair p;
  const std::string bad_utf8 = "{\"type\":\"x\xff\"}\n";
  const struct {
    std::string line, reply;
  } cases[] = {
      {"\n", "<none>"},
      {" \t \n", "<none>"},
      {"\r\n", "<none>"},
      {"\xE3\x80\x80\n", "<none>"},  // an ideographic space is white space too
      {"[1,2]\n", R"({"message":"missing type","type":"error"})"},
      {"{\"type\":5}\n", R"({"message":"missing type","type":"error"})"},
      {"{\"data\":1}\n", R"({"message":"missing type","type":"error"})"},
      {"{\"ticket\":\"t-1\"}\n", R"({"message":"missing type","type":"error"})"},
      {"{\"type\":\"Send\"}\n", R"({"message":"unknown type: Send","type":"error"})"},
      {bad_utf8, "{\"message\":\"unknown type: x\xEF\xBF\xBD\",\"type\":\"error\"}"},
      {"{\"type\":\"send\",\"to\":2.0}\n", R"({"message":"invalid \"to\"","type":"error"})"},
      {"{\"type\":\"send\",\"to\":-1}\n", R"({"message":"invalid \"to\"","type":"error"})"},
      {"{\"type\":\"send\",\"to\":\"2\"}\n", R"({"message":"invalid \"to\"","type":"error"})"},
      {"{\"type\":\"send\",\"to\":null}\n", R"({"message":"invalid \"to\"","type":"error"})"},
      {"{\"type\":\"send\",\"to\":2e0}\n", R"({"message":"invalid \"to\"","type":"error"})"},
      {"{\"type\":\"send\",\"to\":1}\n", R"({"message":"no such peer: 1","type":"error"})"},
      {"{\"type\":\"send\",\"to\":99}\n", R"({"message":"no such peer: 99","type":"error"})"},
      {"{\"type\":\"ping\"}\n", R"({"t":null,"type":"pong"})"},
      {"{\"t\":12.5,\"type\":\"ping\"}\r\n", R"({"t":12.5,"type":"pong"})"},
      {nested_ping(126), "{\"t\":" + std::string(126, '[') + std::string(126, ']') + ",\"type\":\"pong\"}"},
  };
  for (const auto& c : cases) EXPECT_EQ(p.reply_to(c.line), c.reply) << c.line;
  // Invalid JSON names the reader's fault and where it is.
  const std::string invalid = p.reply_to("{nope\n");
  EXPECT_TRUE(invalid.starts_with(R"({"message":"invalid JSON: )")) << invalid;
  EXPECT_NE(invalid.find("line 1 column"), std::string::npos) << invalid;
  EXPECT_TRUE(invalid.ends_with(R"(","type":"error"})")) << invalid;
  const std::string deep = p.reply_to(nested_ping(127));
  EXPECT_TRUE(deep.starts_with(R"({"message":"invalid JSON: recursion limit exceeded)")) << deep;
  // Nothing of this reached the other client, which is still there.
  p.b->send("{\"type\":\"ping\",\"t\":0}\n");
  EXPECT_EQ(p.b->line(), R"({"t":0,"type":"pong"})");
}

TEST(RelayWire, RelaysSendsAsMessagesWithKeysInOrder) {
  Pair p;
  const struct {
    std::string send, relayed;
  } cases[] = {
      {"{\"type\":\"send\"}\n", R"({"data":null,"from":1,"type":"msg"})"},
      {"{\"type\":\"send\",\"data\":{\"b\":1,\"a\":[true, 2.5]}}\n", R"({"data":{"a":[true,2.5],"b":1},"from":1,"type":"msg"})"},
      {"{\"to\":2,\"type\":\"send\",\"data\":\"x\"}\n", R"({"data":"x","from":1,"type":"msg"})"},
      {"{\"type\":\"send\",\"data\":\"\xc3\"}\r\n", "{\"data\":\"\xEF\xBF\xBD\",\"from\":1,\"type\":\"msg\"}"},
  };
  for (const auto& c : cases) {
    p.a.send(c.send);
    EXPECT_EQ(p.b->line(), c.relayed) << c.send;
  }
  // A client never receives its own send back.
  EXPECT_EQ(p.reply_to("{\"type\":\"send\",\"data\":1}\n"), "<none>");
  EXPECT_EQ(p.b->line(), R"({"data":1,"from":1,"type":"msg"})");
}

// A ping line of exactly `bytes` bytes before its LF.
std::string ping_of_size(std::size_t bytes, std::string_view end = "\n") {
  const std::string head = "{\"type\":\"ping\",\"t\":\"", tail = "\"}";
  return head + std::string(bytes - head.size() - tail.size(), 'x') + tail + std::string(end);
}

TEST(RelayWire, TheLineLimitExactlyAndOneByteOver) {
  {
    Pair p;
    const std::string reply = p.reply_to(ping_of_size(kRelayLineLimit));
    const std::size_t xs = kRelayLineLimit - std::string("{\"type\":\"ping\",\"t\":\"\"}").size();
    EXPECT_EQ(reply, "{\"t\":\"" + std::string(xs, 'x') + "\",\"type\":\"pong\"}");
  }
  for (std::string_view end : {"\n", "\r\n"}) {
    Pair p;
    // With CR LF the CR is the byte over.
    const std::size_t size = end == "\n" ? kRelayLineLimit + 1 : kRelayLineLimit;
    p.a.send(ping_of_size(size, end));
    EXPECT_EQ(p.a.line(), R"({"message":"line too long","type":"error"})");
    EXPECT_EQ(p.a.line(), "<closed>");
    EXPECT_EQ(p.b->line(), R"({"id":1,"type":"leave"})");
  }
}

TEST(RelayWire, ASendThatWouldRelayOverTheLimitIsRefusedAndKeepsEveryConnection) {
  Pair p;
  // {"type":"send","data":"<n>"} is n + 25 bytes, its msg line n + 33.
  const std::size_t n = kRelayLineLimit - 25;
  const std::string line = "{\"type\":\"send\",\"data\":\"" + std::string(n, 'y') + "\"}\n";
  ASSERT_EQ(line.size(), kRelayLineLimit + 1);
  EXPECT_EQ(p.reply_to(line), R"({"message":"message too long to relay","type":"error"})");
  const std::string to_one = "{\"type\":\"send\",\"to\":2,\"data\":\"" + std::string(n - 7, 'y') + "\"}\n";
  EXPECT_EQ(p.reply_to(to_one), R"({"message":"message too long to relay","type":"error"})");
  // One that still fits relays.
  const std::string fits = "{\"type\":\"send\",\"data\":\"" + std::string(n - 8, 'z') + "\"}\n";
  p.a.send(fits);
  const std::string relayed = p.b->line();
  EXPECT_EQ(relayed.size(), kRelayLineLimit);
  EXPECT_TRUE(relayed.ends_with(R"(z","from":1,"type":"msg"})"));
  p.b->send("{\"type\":\"send\",\"data\":2}\n");
  EXPECT_EQ(p.a.line(), R"({"data":2,"from":2,"type":"msg"})");
}

TEST(RelayWire, IdsCountOnPastDepartures) {
  RelayServer server = testing::start_test_relay();
  std::vector<std::unique_ptr<RawClient>> c;
  for (int i = 1; i <= 5; ++i) {
    c.push_back(std::make_unique<RawClient>(server.local().port));
    EXPECT_TRUE(c.back()->line().starts_with("{\"id\":" + std::to_string(i) + ",")) << i;
  }
  c[2]->close();
  c[3]->close();
  // The first client hears of the arrivals, then of both departures.
  for (int id = 2; id <= 5; ++id) EXPECT_EQ(c[0]->line(), "{\"id\":" + std::to_string(id) + ",\"type\":\"join\"}");
  std::vector<std::string> left = {c[0]->line(), c[0]->line()};
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{R"({"id":3,"type":"leave"})", R"({"id":4,"type":"leave"})"}));
  RawClient sixth(server.local().port);
  EXPECT_EQ(sixth.line(), R"({"id":6,"peers":[1,2,5],"type":"welcome"})");
  EXPECT_EQ(c[0]->line(), R"({"id":6,"type":"join"})");
}

}  // namespace
}  // namespace hv::net

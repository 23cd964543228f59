#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "agent/connect/connect_client.h"
#include "json/text/reader.h"
#include "net/tests/fake_http_server.h"
#include "platform/net/loopback.h"

namespace hv::agent {
namespace {

std::string envelope(std::uint8_t flags, std::string_view payload, std::size_t length = std::string::npos) {
  if (length == std::string::npos) length = payload.size();
  std::string out(1, static_cast<char>(flags));
  for (int i = 3; i >= 0; --i) out += static_cast<char>((length >> (8 * i)) & 0xff);
  return out + std::string(payload);
}

net::testing::FakeReply connect_reply(int status, std::vector<std::string> pieces, bool hang = false) {
  net::testing::FakeReply r;
  r.status = status;
  r.headers = {{"Content-Type", status == 200 ? "application/connect+json" : "application/json"}};
  r.pieces = std::move(pieces);
  r.hang = hang;
  return r;
}

TEST(ConnectClient, UnaryCallsAndTheirFailedReplies) {
  net::testing::FakeHttpServer server;
  server.push(connect_reply(200, {R"({"items":[{"id":"m"}]})"}));
  server.push(connect_reply(404, {R"({"code":"not_found","message":"no such agent"})"}));
  server.push(connect_reply(502, {"  bad gateway \n"}));
  server.push(connect_reply(415, {}));
  server.push(connect_reply(500, {}));
  server.push(connect_reply(401, {R"({"code":"unauthenticated"})"}));
  ConnectClient client(server.url(), "tok");
  auto answer = client.unary("sdk.v1.SdkCursorService/ListModels", json::Value::object(), std::chrono::seconds(5));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->find("items")->size(), 1u);
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].target, "/sdk.v1.SdkCursorService/ListModels");
  EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
  EXPECT_EQ(seen[0].header("Connect-Protocol-Version"), "1");
  EXPECT_EQ(seen[0].header("Authorization"), "Bearer tok");
  EXPECT_EQ(seen[0].body, "{}");
  struct Case {
    std::string code, message;
    long http;
    std::string text;
  };
  const Case cases[] = {
      {"not_found", "no such agent", 404, "not_found: no such agent"},
      {"", "bad gateway", 502, "bad gateway"},
      {"", "the bridge does not accept JSON requests", 415, "the bridge does not accept JSON requests"},
      {"", "", 500, "HTTP 500"},
      {"unauthenticated", "", 401, "unauthenticated"},
  };
  for (const auto& c : cases) {
    auto failed = client.unary("sdk.v1.SdkAgentService/CloseAgent", json::Value::object(), std::chrono::seconds(5));
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().from_bridge);
    EXPECT_EQ(failed.error().code, c.code);
    EXPECT_EQ(failed.error().message, c.message);
    EXPECT_EQ(failed.error().http, c.http);
    EXPECT_EQ(failed.error().text, c.text);
  }
  // A call past its limit is a transport failure, not the bridge's.
  auto silent = connect_reply(200, {}, true);
  silent.missing = 10;
  server.push(silent);
  auto late = client.unary("sdk.v1.SdkBridgeControlService/Shutdown", json::Value::object(),
                           std::chrono::milliseconds(200));
  ASSERT_FALSE(late);
  EXPECT_FALSE(late.error().from_bridge);
  server.stop();
}

TEST(ConnectClient, StreamsAndTheirEnds) {
  const std::string a = envelope(0, R"({"n":1})"), b = envelope(0, R"({"n":2})");
  const std::string both = a + b;
  struct Case {
    std::string what;
    std::vector<std::string> pieces;
    bool hang;
    std::string error;  // empty: success
    bool from_bridge;
  };
  const std::vector<Case> cases = {
      {"an empty end", {both.substr(0, 3), both.substr(3, 9), both.substr(12) + envelope(2, "")}, false, "", false},
      {"an end without error", {both + envelope(2, "{}")}, false, "", false},
      {"an end with an error", {both + envelope(2, R"({"error":{"code":"resource_exhausted","message":"slow"}})")},
       false, "resource_exhausted: slow", true},
      {"a bad end", {both + envelope(2, "nope")}, false, "bad end of stream: ", false},
      {"stopped between envelopes", {both}, false, "the stream ended without an end message", false},
      {"stopped inside a payload", {both + envelope(0, R"({"n":3})").substr(0, 8)}, false, "unexpected EOF", false},
      {"a length over the limit", {both + envelope(0, "", kConnectMessageLimit + 1)}, true,
       "a stream message of 67108865 bytes is over the 67108864 limit", false},
      {"a compressed end", {both + envelope(3, "")}, false, "the bridge sent a compressed message; none was asked for",
       false},
      {"a refusal", {}, false, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    net::testing::FakeHttpServer server;
    const bool refused = c.what == "a refusal";
    server.push(refused ? connect_reply(404, {R"({"code":"not_found","message":"agent"})"})
                        : connect_reply(200, c.pieces, c.hang));
    ConnectClient client(server.url(), "tok");
    std::vector<std::string> got;
    auto end = client.stream("sdk.v1.SdkAgentService/Send", *json::parse(R"({"agentId":"a"})"), {},
                             [&](std::string_view payload) -> Status {
                               got.emplace_back(payload);
                               return {};
                             });
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].header("Content-Type"), "application/connect+json");
    EXPECT_EQ(seen[0].body, envelope(0, R"({"agentId":"a"})"));
    if (refused) {
      ASSERT_FALSE(end);
      EXPECT_EQ(end.error().text, "not_found: agent");
      EXPECT_EQ(end.error().http, 404);
      EXPECT_TRUE(got.empty());
      continue;
    }
    EXPECT_EQ(got, (std::vector<std::string>{R"({"n":1})", R"({"n":2})"}));
    if (c.error.empty()) {
      EXPECT_TRUE(end) << (end ? "" : end.error().text);
      continue;
    }
    ASSERT_FALSE(end);
    EXPECT_TRUE(end.error().text.starts_with(c.error)) << end.error().text;
    EXPECT_EQ(end.error().from_bridge, c.from_bridge);
    EXPECT_EQ(end.error().http, 0);
    server.stop();
  }
}

TEST(ConnectClient, AHandlerErrorEndsTheStream) {
  net::testing::FakeHttpServer server;
  server.push(connect_reply(200, {envelope(0, "1") + envelope(0, "2") + envelope(2, "")}));
  ConnectClient client(server.url(), "tok");
  int calls = 0;
  auto end = client.stream("m/Send", json::Value::object(), {}, [&](std::string_view) -> Status {
    ++calls;
    return fail("the handler gave up");
  });
  ASSERT_FALSE(end);
  EXPECT_EQ(end.error().text, "the handler gave up");
  EXPECT_EQ(calls, 1);
}

// A keep-alive server that answers every request on a connection with an
// empty JSON object and counts the connections.
class KeepAliveServer {
 public:
  KeepAliveServer() {
    auto listener = net::listen_loopback(0);
    if (!listener) return;
    listener_ = std::move(*listener);
    thread_ = std::thread([this] {
      while (!stopping_) {
        auto conn = net::accept_connection(listener_);
        if (!conn) {
          if (conn.error() == net::AcceptFailure::Failed) return;
          continue;
        }
        ++connections_;
        net::Socket socket = std::move(conn->socket);
        std::string buffer;
        char chunk[4096];
        for (;;) {
          const auto head_end = buffer.find("\r\n\r\n");
          if (head_end != std::string::npos) {
            std::size_t length = 0;
            if (auto at = buffer.find("Content-Length: "); at != std::string::npos && at < head_end)
              length = std::stoul(buffer.substr(at + 16));
            if (buffer.size() >= head_end + 4 + length) {
              buffer.erase(0, head_end + 4 + length);
              if (!net::send_all(socket, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}"))
                break;
              continue;
            }
          }
          auto n = net::receive(socket, chunk, sizeof chunk, std::chrono::seconds(5));
          if (!n || *n == 0) break;
          buffer.append(chunk, *n);
        }
      }
    });
  }
  ~KeepAliveServer() {
    stopping_ = true;
    net::shut_down_listener(listener_.socket);
    if (thread_.joinable()) thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(listener_.local.port); }
  int connections() const { return connections_; }

 private:
  net::Listener listener_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
};

TEST(ConnectClient, CallsReuseOneConnection) {
  KeepAliveServer server;
  ConnectClient client(server.url(), "tok");
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(client.unary("sdk.v1.SdkAgentService/CancelRun", json::Value::object(), std::chrono::seconds(5)));
  EXPECT_EQ(server.connections(), 1);
}

}  // namespace
}  // namespace hv::agent

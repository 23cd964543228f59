// The tool server under a peer that misbehaves: another user's program, a
// client that stops sending, a head that lies about its body, and many
// connections one after another.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "agent/callback/callback_server.h"

namespace hv::agent {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kCallback = "/sdk.v1.SdkCustomToolCallbackService/CallCustomTool";
constexpr std::string_view kPing = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";

uint16_t port_of(const CallbackServer& server) {
  return static_cast<uint16_t>(std::stoi(server.url().substr(server.url().rfind(':') + 1)));
}

net::Endpoint local_end(const net::Socket& socket) {
  sockaddr_in a{};
  socklen_t size = sizeof a;
  EXPECT_EQ(::getsockname(socket.fd(), reinterpret_cast<sockaddr*>(&a), &size), 0);
  return {ntohl(a.sin_addr.s_addr), ntohs(a.sin_port)};
}

// Everything the server sends until it closes, or until `wait` has passed;
// `closed` tells which.
struct Heard {
  std::string bytes;
  bool closed = false;
  Clock::duration took{};
  int status() const { return bytes.size() > 12 ? std::stoi(bytes.substr(9, 3)) : 0; }
  std::string body() const {
    const size_t split = bytes.find("\r\n\r\n");
    return split == std::string::npos ? "" : bytes.substr(split + 4);
  }
};

Heard listen(const net::Socket& socket, Clock::duration wait = 5s) {
  Heard heard;
  const auto begin = Clock::now();
  char buf[65536];
  for (;;) {
    const auto left = begin + wait - Clock::now();
    if (left <= 0s) break;
    auto n = net::receive(socket, buf, sizeof buf, left);
    if (!n) break;
    if (*n == 0) {
      heard.closed = true;
      break;
    }
    heard.bytes.append(buf, *n);
  }
  heard.took = Clock::now() - begin;
  return heard;
}

// A POST's head with the token, claiming a body of `length`.
std::string head(std::string_view path, const std::string& token, std::string_view length,
                 std::string_view extra = "Connection: close\r\n") {
  return "POST " + std::string(path) + " HTTP/1.1\r\nHost: x\r\n" + std::string(extra) + "Authorization: Bearer " +
         token + "\r\nContent-Type: application/json\r\nContent-Length: " + std::string(length) + "\r\n\r\n";
}

std::string post(std::string_view path, const std::string& token, std::string_view body,
                 std::string_view extra = "Connection: close\r\n") {
  return head(path, token, std::to_string(body.size()), extra) + std::string(body);
}

std::unique_ptr<CallbackServer> start(CallbackOptions options = {}) {
  auto server = CallbackServer::start([] { return std::vector<Tool>{}; }, std::move(options));
  EXPECT_TRUE(server);
  return server ? std::move(*server) : nullptr;
}

TEST(CallbackServerPeer, TheUserIsCheckedBeforeABodyIsReadAndARefusalCostsNoThread) {
  const uint32_t me = net::current_user();
  struct Case {
    const char* name;
    std::optional<uint32_t> owner;
    int status;
  } cases[] = {{"this user", me, 200}, {"another user", me + 1, 403}, {"an owner not found", std::nullopt, 403}};
  for (const Case& c : cases) {
    std::mutex mutex;
    std::vector<std::pair<net::Endpoint, net::Endpoint>> asked;
    CallbackOptions options;
    options.socket_owner = [&](net::Endpoint socket, net::Endpoint peer) {
      std::lock_guard lock(mutex);
      asked.emplace_back(socket, peer);
      return c.owner;
    };
    auto server = start(std::move(options));
    ASSERT_TRUE(server);
    auto socket = net::connect_loopback(port_of(*server));
    ASSERT_TRUE(socket);
    if (c.status == 200) {
      ASSERT_TRUE(net::send_all(*socket, post("/mcp", server->token(), kPing)));
    } else {
      // A head that promises a body it never sends: the refusal must not
      // wait for it.
      ASSERT_TRUE(net::send_all(*socket, head("/mcp", server->token(), "1000000")));
    }
    const Heard heard = listen(*socket);
    EXPECT_TRUE(heard.closed) << c.name;
    EXPECT_EQ(heard.status(), c.status) << c.name << "\n" << heard.bytes;
    if (c.status == 403) {
      EXPECT_EQ(heard.body(),
                R"({"code":"permission_denied","message":"the tool server serves only programs of the user who runs the editor"})"
                "\n")
          << c.name;
      EXPECT_EQ(server->held_threads(), 0u) << c.name;
    }
    std::lock_guard lock(mutex);
    ASSERT_EQ(asked.size(), 1u) << c.name;
    // The socket asked about is the client's own, its peer the listener.
    EXPECT_EQ(asked[0].first, local_end(*socket)) << c.name;
    EXPECT_EQ(asked[0].second.port, port_of(*server)) << c.name;
  }
}

TEST(CallbackServerPeer, AClientThatStopsSendingIsLetGoWithinTheBounds) {
  CallbackOptions options;
  options.timing.head = 300ms;
  options.timing.body = 300ms;
  auto server = start(std::move(options));
  ASSERT_TRUE(server);
  const std::string token = server->token();
  struct Case {
    const char* name;
    std::string bytes;
    int status;  // 0: closed without an answer
    std::string body;
  } cases[] = {
      {"silent", "", 0, ""},
      {"a head that stops", "POST /mcp HTTP/1.1\r\nHost: x\r\n", 0, ""},
      {"a callback's body that stops", head(kCallback, token, "10") + "abc", 400,
       R"({"code":"invalid_argument","message":"the body did not arrive in time"})"
       "\n"},
      {"an MCP body that stops", head("/mcp", token, "10") + "abc", 400, "the body did not arrive in time\n"},
  };
  for (const Case& c : cases) {
    auto socket = net::connect_loopback(port_of(*server));
    ASSERT_TRUE(socket);
    ASSERT_TRUE(net::send_all(*socket, c.bytes));
    const Heard heard = listen(*socket, 8s);
    EXPECT_TRUE(heard.closed) << c.name;
    // The connection may wait a second to be taken while nothing has come.
    EXPECT_LT(heard.took, 5s) << c.name;
    EXPECT_EQ(heard.status(), c.status) << c.name << "\n" << heard.bytes;
    EXPECT_EQ(heard.body(), c.body) << c.name;
  }
}

TEST(CallbackServerPeer, ABadContentLengthIsRefusedNotWaitedFor) {
  auto server = start();
  ASSERT_TRUE(server);
  for (const char* length : {"-1", "abc", "18446744073709551616", "0x10"}) {
    auto socket = net::connect_loopback(port_of(*server));
    ASSERT_TRUE(socket);
    ASSERT_TRUE(net::send_all(*socket, head("/mcp", server->token(), length)));
    const Heard heard = listen(*socket);
    EXPECT_TRUE(heard.closed) << length;
    EXPECT_EQ(heard.status(), 400) << length << "\n" << heard.bytes;
    EXPECT_EQ(heard.body(), R"({"code":"invalid_argument","message":"bad Content-Length"})"
                            "\n")
        << length;
  }
}

// A body over the bound is refused from its head, before a byte of it is
// read, on either route; the token is still checked first.
TEST(CallbackServerPeer, ABodyOverTheBoundIsRefusedUnread) {
  auto server = start();
  ASSERT_TRUE(server);
  const std::string over = std::to_string((std::size_t{64} << 20) + 1);
  struct Case {
    std::string_view path;
    std::string token;
    int status;
    std::string body;
  } cases[] = {
      {kCallback, server->token(), 400,
       R"({"code":"invalid_argument","message":"the body is larger than 64 MB"})"
       "\n"},
      {"/mcp", server->token(), 400, "the body is larger than 64 MB\n"},
      {"/mcp", "wrong", 401, R"({"code":"unauthenticated","message":"bad token"})"
                             "\n"},
  };
  for (const Case& c : cases) {
    auto socket = net::connect_loopback(port_of(*server));
    ASSERT_TRUE(socket);
    // A start of the body comes, the rest never does: the answer must not
    // wait for it.
    ASSERT_TRUE(net::send_all(*socket, head(c.path, c.token, over) + R"({"toolName":"echo")"));
    const Heard heard = listen(*socket);
    EXPECT_TRUE(heard.closed) << c.path;
    EXPECT_EQ(heard.status(), c.status) << c.path << "\n" << heard.bytes;
    EXPECT_EQ(heard.body(), c.body) << c.path;
  }
}

TEST(CallbackServerPeer, ConnectionThreadsAreJoinedAsTheirConnectionsEnd) {
  auto server = start();
  ASSERT_TRUE(server);
  const std::string token = server->token();
  // Requests on one connection are served by one thread.
  auto kept = net::connect_loopback(port_of(*server));
  ASSERT_TRUE(kept);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(net::send_all(*kept, post("/mcp", token, kPing, "")));
    std::string reply;
    char buf[4096];
    while (reply.find("\"result\":{}}\n") == std::string::npos) {
      auto n = net::receive(*kept, buf, sizeof buf, 5s);
      ASSERT_TRUE(n && *n > 0) << reply;
      reply.append(buf, *n);
    }
    EXPECT_TRUE(reply.starts_with("HTTP/1.1 200 OK\r\n")) << reply;
  }
  EXPECT_EQ(server->held_threads(), 1u);
  kept->close();

  for (int i = 0; i < 100; ++i) {
    auto socket = net::connect_loopback(port_of(*server));
    ASSERT_TRUE(socket);
    ASSERT_TRUE(net::send_all(*socket, post("/mcp", token, kPing)));
    ASSERT_EQ(listen(*socket).status(), 200) << i;
  }
  // The last thread may still be on its way out.
  const auto until = Clock::now() + 5s;
  while (server->held_threads() > 0 && Clock::now() < until) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(server->held_threads(), 0u);
}

}  // namespace
}  // namespace hv::agent

// The agent channel's hand-over without a waiting thread: the reply is
// written by whoever gives it, requests that arrive in pieces are read on a
// thread of their own, answers too large for the socket leave whole, and a
// command still with the engine is answered paused when a script stops.

#include <gtest/gtest.h>

#include "engine/tests/agent_support.h"

// In the helpers' namespace: a using-directive would reach the files built after this one.
namespace hv::engine::testing {
namespace {

// A server in front of a stand-in engine on an ephemeral port.
struct HandoverServer {
  FakeEngine engine;
  std::unique_ptr<AgentChannelServer> server;

  explicit HandoverServer(FakeEngine::Rule rule) : engine(std::move(rule)) {
    Result<net::Listener> listener = net::listen_loopback(0);
    if (!listener) throw std::runtime_error(listener.error().message);
    Result<std::unique_ptr<AgentChannelServer>> started = AgentChannelServer::start(std::move(*listener), engine.link());
    if (!started) throw std::runtime_error(started.error().message);
    server = std::move(*started);
  }
  uint16_t port() const { return server->address().port; }
  void wait_until_idle() const {
    for (int i = 0; i < 5000 && server->open_connections() > 0; ++i) std::this_thread::sleep_for(1ms);
  }
};

FakeEngine::Outcome echo_name(const std::string& name, const json::Value&) { return FakeEngine::ok(json::Value(name)); }

TEST(AgentHandover, ARequestArrivingInPiecesIsAnsweredAsAWholeOne) {
  HandoverServer s(echo_name);
  const std::string whole = post_bytes(R"({"cmd": "get", "id": 4})");
  const std::string expected = round_trip(s.port(), whole);
  ASSERT_EQ(answer_body(expected).find("result")->as_string(), "get") << expected;
  // Split inside the headers, at the body's start and inside the body.
  for (const size_t cut : {size_t{10}, whole.find("\r\n\r\n") + 4, whole.size() - 3}) {
    Result<net::Socket> c = net::connect_loopback(s.port());
    ASSERT_TRUE(c);
    ASSERT_TRUE(net::send_all(*c, std::string_view(whole).substr(0, cut)));
    std::this_thread::sleep_for(30ms);
    ASSERT_TRUE(net::send_all(*c, std::string_view(whole).substr(cut)));
    EXPECT_EQ(read_until_closed(*c, 10s), expected) << "cut at " << cut;
  }
  s.wait_until_idle();
  EXPECT_EQ(s.server->open_connections(), 0u);
}

TEST(AgentHandover, AnAnswerLargerThanTheSocketTakesLeavesWhole) {
  const std::string big(24u << 20, 'x');
  HandoverServer s([&](const std::string&, const json::Value&) { return FakeEngine::ok(json::Value(big)); });
  Result<net::Socket> c = net::connect_loopback(s.port());
  ASSERT_TRUE(c);
  ASSERT_TRUE(net::send_all(*c, post_bytes(R"({"cmd": "get"})")));
  // Unread, the answer fills the socket and the rest waits with the server.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(s.server->open_connections(), 1u);
  std::string answer;
  std::vector<char> buffer(1u << 20);
  for (;;) {
    Result<size_t> n = net::receive(*c, buffer.data(), buffer.size(), 10s);
    if (!n || *n == 0) break;
    answer.append(buffer.data(), *n);
  }
  const json::Value body = answer_body(answer);
  ASSERT_TRUE(body.is_object()) << answer.substr(0, 200);
  EXPECT_EQ(body.find("result")->as_string().size(), big.size());
  s.wait_until_idle();
  EXPECT_EQ(s.server->open_connections(), 0u);
}

TEST(AgentHandover, ACommandWithTheEngineIsAnsweredPausedWhenAScriptStops) {
  HandoverServer s([](const std::string&, const json::Value&) { return FakeEngine::hold(); });
  std::string answer;
  std::thread client([&] { answer = round_trip(s.port(), post_bytes(R"({"cmd": "get"})")); });
  const AgentClock::time_point gave_up = AgentClock::now() + 10s;
  while (s.engine.seen().empty() && AgentClock::now() < gave_up) std::this_thread::sleep_for(1ms);
  EXPECT_FALSE(s.engine.seen().empty()) << "the command never reached the engine";
  const AgentClock::time_point stopped_at = AgentClock::now();
  StoppedScript stopped(s.engine.gate, "scripts/a.luau", 7);
  client.join();
  // Noticed at the next 50 ms look; the margin is for a loaded machine.
  EXPECT_LT(AgentClock::now() - stopped_at, 1s);
  EXPECT_EQ(status_line(answer), "HTTP/1.1 200 OK");
  const json::Value body = answer_body(answer);
  ASSERT_TRUE(body.is_object()) << answer;
  EXPECT_EQ(compact(*body.find("paused")), "true");
  EXPECT_EQ(body.find("error")->as_string(),
            R"(the game is paused at a breakpoint (scripts/a.luau:7); send {"cmd":"debug","action":"continue"} first)");
  EXPECT_EQ(s.engine.answer_held(), 0u) << "the engine's late reply finds the connection answered and is dropped";
  s.wait_until_idle();
  EXPECT_EQ(s.server->open_connections(), 0u);
}

TEST(AgentHandover, ManyClientsAtOnceEachGetTheirOwnReply) {
  HandoverServer s([](const std::string&, const json::Value& args) { return FakeEngine::ok(*args.find("n")); });
  constexpr int kClients = 8, kEach = 50;
  std::vector<std::thread> clients;
  std::atomic<int> wrong{0};
  for (int c = 0; c < kClients; ++c)
    clients.emplace_back([&, c] {
      for (int i = 0; i < kEach; ++i) {
        const int n = c * kEach + i;
        const json::Value body = post(s.port(), R"({"cmd": "get", "n": )" + std::to_string(n) + "}");
        const json::Value* result = body.is_object() ? body.find("result") : nullptr;
        if (!result || !result->is_number() || result->as_double() != n) wrong.fetch_add(1);
      }
    });
  for (std::thread& t : clients) t.join();
  EXPECT_EQ(wrong.load(), 0);
  s.wait_until_idle();
  EXPECT_EQ(s.server->open_connections(), 0u);
}

}  // namespace
}  // namespace hv::engine::testing

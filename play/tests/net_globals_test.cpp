// The network globals through real scripts, on the engine's own relay
// session: argument errors, hosting, joining, sending, and what a tick's
// poll shows them.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "engine/net/agent_port.h"
#include "engine/net/net_session.h"
#include "json/text/reader.h"
#include "json/text/writer.h"
#include "script_api_fixture.h"

namespace hv::play {
namespace {

using NetClock = std::chrono::steady_clock;

class NetGlobalsTest : public ScriptApiTest {
 protected:
  // Polls the engine's session as each playing tick does until `body`
  // returns "true", at most five seconds.
  bool tick_until(std::string_view body) {
    const auto deadline = NetClock::now() + std::chrono::seconds(5);
    while (NetClock::now() < deadline) {
      engine::poll_relay_events(engine.net);
      if (run(body) == "true") return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
};

TEST_F(NetGlobalsTest, WithoutAConnection) {
  run_cases(*this, {
                       {"return net_state()", "disconnected"},
                       {"return net_id()", "nil"},
                       {"return #net_peers()", "0"},
                       {"return #net_events()", "0"},
                       {"net_close() return net_state()", "disconnected"},
                       {"net_send({hp = 3})", "error: not connected; call net_host() or net_connect(address) first"},
                       {"net_send()", "error: not connected; call net_host() or net_connect(address) first"},
                       {"net_send_to(2, 1)", "error: not connected; call net_host() or net_connect(address) first"},
                       {"net_send_to('x', 1)", "error: expected an integer, got string"},
                   });
}

TEST_F(NetGlobalsTest, HostingArgumentsAndRefusals) {
  engine::set_agent_channel_port(7805);
  run_cases(*this, {
                       {"return net_host(80)", "error: net_host: port 80: use 0 or 1024 to 65535"},
                       {"return net_host(80.9)", "error: net_host: port 80: use 0 or 1024 to 65535"},
                       {"return net_host(7700)", "error: net_host: port 7700 is the engine's command channel"},
                       {"return net_host(7805)", "error: net_host: port 7805 is the engine's command channel"},
                       {"return net_host(70000)", "error: port 70000 is not 0 to 65535"},
                       {"return net_host(-1)", "error: port -1 is not 0 to 65535"},
                       {"return net_host('7777')", "error: expected an integer, got string"},
                       {"return net_host(nil)", "error: expected an integer, got nil"},
                       {"return net_host({})", "error: expected an integer, got table"},
                       {"return net_connect(7777)", "error: expected a string, got integer"},
                       {"return net_connect('192.168.1.20')",
                        "error: net_connect: 192.168.1.20:7777 is not allowed; list it in game.json: \"net\": "
                        "{\"servers\": [\"192.168.1.20:7777\"]}"},
                       {"return net_connect('localhost:7805')",
                        "error: net_connect: localhost:7805: port 7805 is the engine's command channel"},
                   });
  engine::set_agent_channel_port(0);
  EXPECT_FALSE(engine.net.client);
  EXPECT_FALSE(engine.net.server);
  // Without a port, 7777: either it is free here or the message names it.
  const std::string default_port = run("return net_host()");
  EXPECT_TRUE(default_port == "7777" || default_port.starts_with("error: cannot listen on 127.0.0.1:7777: "))
      << default_port;
}

TEST_F(NetGlobalsTest, HostingConnectsTheGameToItsOwnRelay) {
  const std::string port = run("return net_host(0)");
  ASSERT_GT(std::stoi(port), 0) << port;
  EXPECT_EQ(engine.net.server->local().port, std::stoi(port));
  // Connecting until the tick that polls the welcome; sending queues meanwhile.
  EXPECT_EQ(run("net_send({early = true}) return net_state()"), "connecting");
  ASSERT_TRUE(tick_until("return net_state() == 'connected'"));
  run_cases(*this, {
                       {"local e = net_events() return #e == 1 and e[1].type", "connected"},
                       {"local e = net_events() return e[1].id", "1"},
                       {"local a, b = net_events(), net_events() return #a == #b and a[1].id == b[1].id", "true"},
                       {"return net_id()", "1"},
                       {"return #net_peers()", "0"},
                   });
  // The next tick no longer has them.
  engine::poll_relay_events(engine.net);
  EXPECT_EQ(run("return #net_events()"), "0");
  // The relay has taken the early send before anyone else joins: it answers
  // one connection's lines in order, so its refusal of a send to nobody
  // comes after it. (A guest joining meanwhile would receive it.)
  run("net_send_to(99, 'fence')");
  ASSERT_TRUE(tick_until("local e = net_events() return #e == 1 and e[1].type .. ' ' .. e[1].message == 'error no such peer: 99'"));

  // A guest joins; values travel as JSON and arrays stay arrays.
  engine::NetSession guest;
  const std::string address = "127.0.0.1:" + port;
  guest.policy.servers = {address};
  ASSERT_TRUE(engine::connect_relay(guest, address));
  ASSERT_TRUE(tick_until("return #net_peers() == 1"));
  EXPECT_EQ(run("return net_peers()[1]"), "2");
  const engine::EntityId crate = add("crate");
  EXPECT_EQ(run("net_send({v = vec3(1, 2, 3), n = 5, list = {1, 'a'}, who = find('crate')})"), "nil");
  EXPECT_EQ(run("net_send_to(2, 'only you') net_send_to(9, 1)"), "nil");
  const auto deadline = NetClock::now() + std::chrono::seconds(5);
  std::vector<net::RelayEvent> got;
  while (got.size() < 2 && NetClock::now() < deadline) {
    engine::poll_relay_events(guest);
    for (auto& e : guest.events)
      if (std::holds_alternative<net::RelayMessage>(e)) got.push_back(e);
  }
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(json::to_text(std::get<net::RelayMessage>(got[0]).data),
            R"({"list":[1,"a"],"n":5,"v":[1.0,2.0,3.0],"who":{"entity":)" + std::to_string(crate) + "}}");
  EXPECT_EQ(std::get<net::RelayMessage>(got[1]).data, json::Value("only you"));
  // The relay's refusal of the send to nobody reaches the sender.
  ASSERT_TRUE(tick_until("local e = net_events() return #e == 1 and e[1].type .. ' ' .. e[1].message == 'error no such peer: 9'"));
  ASSERT_TRUE(engine::relay_send_all(guest, *json::parse(R"({"pos":[4,5,6]})")));
  ASSERT_TRUE(tick_until("local e = net_events() return #e > 0 and e[#e].type == 'message'"));
  run_cases(*this, {
                       {"local e = net_events() return e[#e].from", "2"},
                       {"local e = net_events() return #e[#e].data.pos", "3"},
                       {"local e = net_events() return e[#e].data.pos[3]", "6"},
                   });

  // Closing ends both; the guest sees its connection end.
  EXPECT_EQ(run("net_close() return net_state()"), "disconnected");
  EXPECT_FALSE(engine.net.server);
  EXPECT_FALSE(engine.net.client);
  bool ended = false;
  const auto until = NetClock::now() + std::chrono::seconds(5);
  while (!ended && NetClock::now() < until) {
    engine::poll_relay_events(guest);
    ended = guest.client->state() == net::ClientState::Disconnected;
  }
  EXPECT_TRUE(ended);
}

TEST_F(NetGlobalsTest, OversizedMessagesAreEventsNotErrorsAndTheValueBudgetHolds) {
  ASSERT_GT(std::stoi(run("return net_host(0)")), 0);
  // A million values at most: the table's 1,000,005 zeros are cut to
  // 999,999 (the table counts as one), 2,000,022 bytes in all.
  EXPECT_EQ(run("local t = table.create(1000005, 0) net_send(t) return net_state()"), "connecting");
  engine::poll_relay_events(engine.net);
  run_cases(*this, {
                       {"local e = net_events() return e[1].type", "error"},
                       {"local e = net_events() return e[1].message", "message is 2000022 bytes, the limit is 1048576"},
                   });
}

}  // namespace
}  // namespace hv::play

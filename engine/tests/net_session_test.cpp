// The game's relay session: hosting, joining, sending and the per-tick
// poll, through its operations and through the net command.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <string>
#include <thread>
#include <variant>

#include "engine/core/engine.h"
#include "engine/net/agent_port.h"
#include "engine/net/net_session.h"
#include "engine/tests/command_text.h"
#include "net/wire/relay_line.h"

namespace hv::engine {
namespace {

using testing::run_command;
using SessionClock = std::chrono::steady_clock;

// Polls once per "tick" until `done` holds, at most five seconds.
template <class Done>
bool poll_until(NetSession& net, Done done) {
  // Fixed once before the loop, on a steady clock, so changes to the system time cannot stretch or
  // cut the wait.
  const auto deadline = SessionClock::now() + std::chrono::seconds(5);
  while (SessionClock::now() < deadline) {
    // Polls before asking `done`, so `done` judges fresh state. Returning at once then leaves the
    // events of the successful poll in net.events, where a following has_event can find them.
    poll_relay_events(net);
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// Sees only what the last poll left, since each poll replaces the list; call it before polling
// that session again.
bool has_event(const NetSession& net, const net::RelayEvent& event) {
  return std::find(net.events.begin(), net.events.end(), event) != net.events.end();
}

// An idle session has no client, so the pointer is tested first.
bool connected(const NetSession& net) { return net.client && net.client->state() == net::ClientState::Connected; }

TEST(NetSession, AnIdleSessionRefusesToSendAndHostsOnlyOnAllowedPorts) {
  NetSession net;
  EXPECT_EQ(relay_send_all(net, json::Value(1)).error().message, kNotConnected);
  // The second argument is the target peer, the third the data.
  EXPECT_EQ(script_net_send(net, json::Value(2), json::Value(1)).error().message, kNotConnected);
  const struct {
    uint16_t port;
    std::string error;
  } refused[] = {
      {80, "net_host: port 80: use 0 or 1024 to 65535"},
      {1023, "net_host: port 1023: use 0 or 1024 to 65535"},
      {7700, "net_host: port 7700 is the engine's command channel"},
      {7803, "net_host: port 7803 is the engine's command channel"},
  };
  // With the channel moved to 7803, both that port and 7700 must be refused.
  set_agent_channel_port(7803);
  for (const auto& r : refused) {
    Result<uint16_t> hosted = host_relay(net, r.port);
    ASSERT_FALSE(hosted) << r.port;
    EXPECT_EQ(hosted.error().message, r.error);
  }
  // The channel port is not part of the session, so it is put back lest later tests in this
  // process inherit 7803.
  set_agent_channel_port(0);
  // A refused port must leave neither half of a relay behind.
  EXPECT_FALSE(net.client);
  EXPECT_FALSE(net.server);
}

TEST(NetSession, HostingListensOnLoopbackOrEveryInterfaceAndConnectsItself) {
  for (bool lan : {false, true}) {
    NetSession net;
    net.policy.lan = lan;
    // Port 0 lets the system pick a free port, so tests do not collide; the result carries the
    // port actually bound.
    Result<uint16_t> port = host_relay(net, 0);
    ASSERT_TRUE(port) << port.error().message;
    ASSERT_TRUE(net.server);
    EXPECT_NE(*port, 0);
    EXPECT_EQ(net.server->local().port, *port);
    const std::array<uint8_t, 4> expected = lan ? std::array<uint8_t, 4>{0, 0, 0, 0} : std::array<uint8_t, 4>{127, 0, 0, 1};
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), net.server->local().ip.bytes.begin())) << lan;
    EXPECT_EQ(net.client->state(), net::ClientState::Connecting);
    // Sending while connecting queues.
    EXPECT_TRUE(relay_send_all(net, json::Value("early")));
    ASSERT_TRUE(poll_until(net, [&] { return connected(net); }));
    // The poll that connected also delivered this event. Id 1 with no peers shows that the host's
    // own client was the first to join.
    EXPECT_TRUE(has_event(net, net::RelayWelcome{1, {}}));
    EXPECT_EQ(net.client->id(), 1u);
  }
}

TEST(NetSession, APortInUseCannotBeHostedAndLeavesTheSessionIdle) {
  NetSession first;
  Result<uint16_t> port = host_relay(first, 0);
  ASSERT_TRUE(port);
  // `first` stays alive to the end of the test and so keeps the port taken.
  NetSession second;
  Result<uint16_t> again = host_relay(second, *port);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message,
            "cannot listen on 127.0.0.1:" + std::to_string(*port) + ": Address already in use");
  EXPECT_FALSE(second.client);
  EXPECT_FALSE(second.server);
}

TEST(NetSession, JoiningStopsHostingAndHostingDropsTheConnection) {
  NetSession host, guest;
  Result<uint16_t> port = host_relay(host, 0);
  ASSERT_TRUE(port);
  // The host's own connection first, so that it has id 1.
  ASSERT_TRUE(poll_until(host, [&] { return connected(host); }));
  const std::string address = "127.0.0.1:" + std::to_string(*port);
  guest.policy.servers = {address};
  ASSERT_TRUE(connect_relay(guest, address));
  ASSERT_TRUE(poll_until(guest, [&] { return connected(guest); }));
  // The guest being connected does not mean the host has read the join yet; each session learns of
  // it only through its own polls.
  ASSERT_TRUE(poll_until(host, [&] { return host.client->peers().size() == 1; }));
  EXPECT_EQ(guest.client->id(), 2u);
  // Two clients but one peer: the count includes the host's own connection, which peers() leaves
  // out.
  EXPECT_EQ(relay_state_table(host).find("clients")->number().u, 2u);

  // The guest hosts: its connection to the host ends, which the host sees.
  ASSERT_TRUE(host_relay(guest, 0));
  ASSERT_TRUE(poll_until(host, [&] { return host.client->peers().empty(); }));
  EXPECT_TRUE(has_event(host, net::RelayLeave{2}));

  // The host joins the guest's relay and stops its own: a client of the old
  // relay sees its connection end.
  NetSession third;
  third.policy.servers = {address};
  ASSERT_TRUE(connect_relay(third, address));
  ASSERT_TRUE(poll_until(third, [&] { return connected(third); }));
  // The guest has been hosting on a system-chosen port since host_relay above, so the address is
  // read from its server.
  const std::string guest_address = "127.0.0.1:" + std::to_string(guest.server->local().port);
  host.policy.servers = {guest_address};
  ASSERT_TRUE(connect_relay(host, guest_address));
  // The old server is gone as soon as connect_relay returns, before any further poll.
  EXPECT_FALSE(host.server);
  // The client object stays after the connection ends and reports Disconnected, so a non-null
  // client alone does not mean that sending works.
  ASSERT_TRUE(poll_until(third, [&] { return third.client->state() == net::ClientState::Disconnected; }));
  EXPECT_TRUE(has_event(third, net::RelayDisconnected{"connection closed by server"}));
  // Sending after the disconnection is refused again.
  EXPECT_EQ(relay_send_all(third, json::Value(1)).error().message, kNotConnected);
  // A refused address changes nothing.
  EXPECT_FALSE(connect_relay(host, "192.168.1.20"));
  EXPECT_TRUE(host.client);
}

TEST(NetSession, EventsOfATickAreReplacedAtTheNextPollWithRefusalsFirst) {
  NetSession net;
  ASSERT_TRUE(host_relay(net, 0));
  ASSERT_TRUE(poll_until(net, [&] { return connected(net); }));
  // The relay's answer to a send to nobody arrives while nothing polls;
  // the refusal of a later oversized send still comes first.
  ASSERT_TRUE(script_net_send(net, json::Value(7), json::Value(1)));
  // Gives the relay's answer time to arrive unread, so that it competes with the refusal within
  // one poll.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // The data alone is as long as the limit and the 25 bytes of `{"data":"","type":"send"}` come on
  // top: 1048576 + 25 = 1048601.
  json::Value huge = std::string(net::kRelayLineLimit, 'h');
  // An oversized send still returns success; its refusal shows up as an event at the next poll.
  ASSERT_TRUE(relay_send_all(net, huge));
  // A single poll rather than poll_until, because the order inside one poll is what is tested.
  poll_relay_events(net);
  ASSERT_EQ(net.events.size(), 2u);
  const std::string size = std::to_string(huge.as_string().size() + std::string(R"({"data":"","type":"send"})").size());
  EXPECT_EQ(net.events[0], net::RelayEvent(net::RelayError{"message is " + size + " bytes, the limit is 1048576"}));
  EXPECT_EQ(net.events[1], net::RelayEvent(net::RelayError{"no such peer: 7"}));
  poll_relay_events(net);
  EXPECT_TRUE(net.events.empty());
}

TEST(NetSession, AGameThatEndsClosesItsClientAndStopsItsServer) {
  NetSession guest;
  {
    // The inner scope destroys the engine while the guest lives on to watch its connection end.
    Engine game;
    Result<uint16_t> port = host_relay(game.net, 0);
    ASSERT_TRUE(port);
    const std::string address = "127.0.0.1:" + std::to_string(*port);
    guest.policy.servers = {address};
    ASSERT_TRUE(connect_relay(guest, address));
    ASSERT_TRUE(poll_until(guest, [&] { return connected(guest); }));
  }
  ASSERT_TRUE(poll_until(guest, [&] { return guest.client->state() == net::ClientState::Disconnected; }));
  EXPECT_TRUE(has_event(guest, net::RelayDisconnected{"connection closed by server"}));
}

TEST(NetCommand, HostsReportsSendsAndCloses) {
  Engine e;
  // With both keys in one command the session ends up hosting, in spite of `close`.
  json::Value hosted = *json::parse(run_command(e, R"({"cmd":"net","host":0,"close":true})"));
  ASSERT_TRUE(hosted.find("hosting")) << json::to_text(hosted);
  const uint64_t port = hosted.find("hosting")->number().u;
  EXPECT_NE(port, 0u);
  EXPECT_EQ(*hosted.find("state"), json::Value("connecting"));
  // Also waits for a first ping, since the report below reads ping_ms as a number. The loop after
  // it polls until a poll brings nothing, so the next event can only be the guest's.
  ASSERT_TRUE(poll_until(e.net, [&] { return connected(e.net) && e.net.client->ping_ms(); }));
  while (!e.net.events.empty()) poll_relay_events(e.net);

  Engine guest;
  const std::string address = "127.0.0.1:" + std::to_string(port);
  guest.net.policy.servers = {address};
  run_command(guest, R"({"cmd":"net","connect":")" + address + R"("})");
  ASSERT_TRUE(poll_until(guest.net, [&] { return connected(guest.net); }));
  // Stops at the poll that brings the join and leaves it in the list for the report.
  ASSERT_TRUE(poll_until(e.net, [&] { return !e.net.events.empty(); }));
  const std::string report = run_command(e, R"({"cmd":"net"})");
  json::Value r = *json::parse(report);
  EXPECT_EQ(*r.find("clients"), json::Value(2)) << report;
  EXPECT_EQ(*r.find("events"), *json::parse(R"([{"id":2,"type":"join"}])")) << report;
  EXPECT_EQ(*r.find("hosting"), json::Value(port));
  EXPECT_EQ(*r.find("id"), json::Value(1));
  EXPECT_EQ(*r.find("peers"), *json::parse("[2]"));
  EXPECT_EQ(*r.find("state"), json::Value("connected"));
  const double ping = r.find("ping_ms")->as_double();
  // Holds only for a value rounded to one decimal: 12.3 comes back as 12.3, while 12.34 would come
  // back as 12.3 and differ.
  EXPECT_EQ(std::round(ping * 10) / 10, ping) << report;
  // Reading the events leaves them for the scripts.
  EXPECT_EQ(e.net.events.size(), 1u);

  // A `to` that is not a peer id sends to everyone; a good one to that peer.
  run_command(guest, R"({"cmd":"net","send":{"hp":3},"to":"1"})");
  // A null payload is still a send, and arrives as a message whose data is null.
  run_command(guest, R"({"cmd":"net","send":null,"to":1})");
  // The two may come in one poll or in two: a poll keeps only its own.
  std::vector<net::RelayEvent> got;
  // The join left from before is not collected, because poll_until polls, and so replaces the
  // events, before it first runs this. Each later poll adds its events exactly once.
  ASSERT_TRUE(poll_until(e.net, [&] {
    got.insert(got.end(), e.net.events.begin(), e.net.events.end());
    return got.size() >= 2;
  }));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], net::RelayEvent(net::RelayMessage{2, *json::parse(R"({"hp":3})")}));
  EXPECT_EQ(got[1], net::RelayEvent(net::RelayMessage{2, json::Value()}));
  EXPECT_EQ(json::to_text(relay_event_json(got[0])), R"({"data":{"hp":3},"from":2,"type":"message"})");

  // Closing reports the events of the last poll.
  const std::string events = json::to_text(relay_events_json(e.net));
  // `close` closes even when its value is false. The events are captured beforehand because the
  // reply must repeat them unchanged.
  EXPECT_EQ(run_command(e, R"({"cmd":"net","close":false})"),
            R"({"clients":null,"events":)" + events +
                R"(,"hosting":null,"id":null,"peers":[],"ping_ms":null,"state":"disconnected"})");
  ASSERT_TRUE(poll_until(guest.net, [&] { return guest.net.client->state() == net::ClientState::Disconnected; }));
  EXPECT_EQ(run_command(guest, R"({"cmd":"net","send":1})"),
            "error: not connected; call net_host() or net_connect(address) first");
}

TEST(NetEvents, EachEventInTheScriptsForm) {
  json::Value data = json::Value::array({1, 2, 3});
  // Whole texts are compared, so the rows spell their keys in alphabetical order, as the output
  // has them. The type names are the scripts' own: a RelayWelcome reads "connected".
  const struct {
    net::RelayEvent event;
    const char* json;
  } cases[] = {
      {net::RelayWelcome{3, {1, 2}}, R"({"id":3,"peers":[1,2],"type":"connected"})"},
      {net::RelayJoin{4}, R"({"id":4,"type":"join"})"},
      {net::RelayLeave{4}, R"({"id":4,"type":"leave"})"},
      {net::RelayMessage{2, data}, R"({"data":[1,2,3],"from":2,"type":"message"})"},
      {net::RelayError{"no"}, R"({"message":"no","type":"error"})"},
      {net::RelayDisconnected{"gone"}, R"({"message":"gone","type":"disconnected"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(json::to_text(relay_event_json(c.event)), c.json);
}

}  // namespace
}  // namespace hv::engine

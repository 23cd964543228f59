// The relay client: connection failures, what it writes, how it reads the
// server's lines, and its limits, against the relay server and against a
// raw listener that plays the server's part.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "json/text/reader.h"
#include "json/value/value.h"
#include "net/client/relay_client.h"
#include "net/tests/relay_fixture.h"
#include "net/wire/relay_line.h"
#include "platform/fs/files.h"

namespace hv::net {
namespace {

using RelayClock = std::chrono::steady_clock;

// Polls until `count` events have come or five seconds have passed.
std::vector<RelayEvent> poll_for(RelayClient& client, std::size_t count) {
  // Reaching the deadline returns a short vector rather than hanging, so a missing event shows up
  // as a failed comparison in the caller.
  std::vector<RelayEvent> out;
  const auto deadline = RelayClock::now() + std::chrono::seconds(5);
  while (out.size() < count && RelayClock::now() < deadline) {
    // One poll can hand over several events and all are kept, so the result may be longer than
    // `count`. A caller comparing with an exact list thus also catches surplus events from the
    // same poll.
    for (RelayEvent& e : client.poll()) out.push_back(std::move(e));
    if (out.size() < count) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return out;
}

std::string address_of(uint16_t port) { return "127.0.0.1:" + std::to_string(port); }

// A listener that plays the server: accepts one client and talks raw lines.
class FakeServer {
 public:
  explicit FakeServer(int receive_buffer = 0) {
    Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // The buffer size goes on the listener before listen(), because an accepted connection takes
    // it over from there and the window it offers is settled in the handshake. Setting it after
    // accept would be too late to keep the window small from the start.
    if (receive_buffer > 0) ::setsockopt(s.fd(), SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    // sin_port stays 0, which asks the kernel for a free port, so tests running side by side do
    // not collide.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(s.fd(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(::listen(s.fd(), 8), 0);
    // The chosen port exists only after bind, and it is read here while `s` still owns the
    // descriptor; the next line moves it away.
    port_ = local_address(s)->port;
    listener_ = std::move(s);
  }
  uint16_t port() const { return port_; }
  // The accepted connection's socket.
  std::shared_ptr<Socket> accept() {
    // The listener is a blocking socket, so this poll puts a bound of five seconds on the wait. A
    // timeout and a failed accept both give null, which callers must check before using the
    // socket.
    pollfd p{listener_.fd(), POLLIN, 0};
    if (::poll(&p, 1, 5000) <= 0) return nullptr;
    Result<Socket> s = accept_waiting(listener_);
    return s ? std::make_shared<Socket>(std::move(*s)) : nullptr;
  }

 private:
  Socket listener_;
  uint16_t port_ = 0;
};

// ASSERT_TRUE returns from this helper only: a failed send marks the test as failed, but the
// calling test runs on.
void say(const Socket& s, std::string_view text) { ASSERT_TRUE(send_all(s, text)); }

TEST(RelayClientConnect, EachFailureIsOneDisconnectedEvent) {
  FakeServer closed_port;  // bound and listening, then closed below
  // The port is read before the move below. Having just been given out by the kernel and then
  // closed, it is a port where a connection is refused.
  const uint16_t nobody = closed_port.port();
  { FakeServer gone = std::move(closed_port); }
  // What localhost resolves to depends on the machine: it may be an IPv4 address, an IPv6 one or
  // both. The expected message for the third case is therefore built from the resolved list, not
  // from a fixed address.
  Result<std::vector<SocketAddress>> localhost = resolve_address("localhost:" + std::to_string(nobody));
  ASSERT_TRUE(localhost && !localhost->empty());
  const struct {
    std::string address;
    AddressRule rule;
    std::string message;
  } cases[] = {
      {address_of(nobody), AddressRule::Loopback,
       "cannot connect to " + address_of(nobody) + ": Connection refused"},
      {"no-such-host.invalid:7777", AddressRule::Public,
       "cannot connect to no-such-host.invalid:7777: address did not resolve"},
      // Every address localhost has is loopback, which the public rule
      // refuses; the message names the last one tried.
      {"localhost:" + std::to_string(nobody), AddressRule::Public,
       "cannot connect to localhost:" + std::to_string(nobody) + ": " + socket_address_text(localhost->back()) +
           " is a blocked address"},
  };
  for (const auto& c : cases) {
    RelayClient client = RelayClient::start(c.address, c.rule);
    // Checked before the first poll: Connecting is expected however quickly the attempt fails, and
    // Disconnected only once the event has been polled.
    EXPECT_EQ(client.state(), ClientState::Connecting);
    std::vector<RelayEvent> events = poll_for(client, 1);
    ASSERT_EQ(events.size(), 1u) << c.address;
    EXPECT_EQ(events[0], RelayEvent(RelayDisconnected{c.message}));
    EXPECT_EQ(client.state(), ClientState::Disconnected);
    // The pause gives a second event time to arrive, so that "one event" is not merely true at the
    // instant of the first poll.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(client.poll().empty());
    // Sending afterwards does nothing and says nothing.
    client.send_all(json::Value(1));
    EXPECT_TRUE(client.poll().empty());
  }
}

TEST(RelayClientConnect, ClosingWhileConnectingEndsTheConnectionWithoutAnEvent) {
  FakeServer server;
  RelayClient client = RelayClient::start(address_of(server.port()), AddressRule::Loopback);
  // The kernel completes a handshake from the listen backlog, so the client may be connected
  // already although accept() has not been called yet. The close can therefore fall before or
  // after the connection is made.
  client.close();
  std::shared_ptr<Socket> accepted = server.accept();
  ASSERT_TRUE(accepted);
  (void)set_receive_timeout(*accepted, std::chrono::milliseconds(5000));
  // At most the ping written before the close came through; then the end.
  LineReader reader(accepted);
  std::string line, error;
  LineEnd end = reader.next(line, error);
  // One line is tolerated, for the ping that may have slipped out. A second one leaves `end` at
  // Line and fails the check below.
  if (end == LineEnd::Line) end = reader.next(line, error);
  EXPECT_EQ(end, LineEnd::Closed);
  EXPECT_TRUE(client.poll().empty());
  EXPECT_EQ(client.state(), ClientState::Disconnected);
}

TEST(RelayClientWrites, TheTicketFirstThenAPingAtOnceThenOneEachPeriod) {
  FakeServer server;
  ClientTimes times;
  // A short period keeps the test under a second or so while still leaving gaps wide enough to
  // measure.
  times.ping_every = std::chrono::milliseconds(200);
  RelayClient client = RelayClient::start(address_of(server.port()), AddressRule::Loopback,
                                          std::string("{\"ticket\":\"abc\"}\n"), times);
  std::shared_ptr<Socket> s = server.accept();
  ASSERT_TRUE(s);
  (void)set_receive_timeout(*s, std::chrono::milliseconds(5000));
  LineReader reader(s);
  std::string line, error;
  ASSERT_EQ(reader.next(line, error), LineEnd::Line);
  EXPECT_EQ(line, R"({"ticket":"abc"})");
  std::vector<double> times_sent;
  const auto start = RelayClock::now();
  while (times_sent.size() < 5) {
    ASSERT_EQ(reader.next(line, error), LineEnd::Line);
    Result<json::Value> v = json::parse(line);
    ASSERT_TRUE(v && v->find("type") && v->find("type")->as_string() == "ping") << line;
    // `t` is the client's own stamp in milliseconds. The checks below need it to count from about
    // the client's start, since the first must be under 100.
    times_sent.push_back(v->find("t")->as_double());
  }
  const double waited = std::chrono::duration<double, std::milli>(RelayClock::now() - start).count();
  // The first one right away, then one per period: five take four periods.
  EXPECT_LT(times_sent[0], 100.0);
  // The gaps are taken from the client's stamps, so delays in delivery or in this reader do not
  // affect them. The bound sits one millisecond below the 200 ms period to leave room for
  // rounding.
  for (std::size_t i = 1; i < times_sent.size(); ++i) EXPECT_GE(times_sent[i] - times_sent[i - 1], 199.0);
  // This one uses the test's clock. Four periods are 800 ms, but `start` is taken after the ticket
  // was read, when the first ping may already be on its way, hence the 10 ms of slack.
  EXPECT_GE(waited, 790.0);
}

TEST(RelayClientWrites, TheLineLimitExactlyAndOneByteOver) {
  FakeServer server;
  RelayClient client = RelayClient::start(address_of(server.port()), AddressRule::Loopback);
  std::shared_ptr<Socket> s = server.accept();
  ASSERT_TRUE(s);
  (void)set_receive_timeout(*s, std::chrono::milliseconds(5000));
  // {"k":"<x…>"} is the x's plus 8 bytes.
  json::Value exact = json::Value::object();
  // The fixed part is {"k":" with 6 bytes and "} with 2. So 1,048,568 x's make a line of exactly
  // 1,048,576 bytes; the LF that ends it is not counted.
  exact.set("k", std::string(kRelayLineLimit - 8, 'x'));
  json::Value over = json::Value::object();
  over.set("k", std::string(kRelayLineLimit - 7, 'x'));
  // The oversized line goes first, so the two after it also show that a refusal neither ends the
  // connection nor holds up later lines.
  client.send_line(over);
  client.send_line(exact);
  client.send_line(json::Value::object());
  // A single poll without waiting is enough only because send_line queues the refusal itself,
  // before it returns.
  std::vector<RelayEvent> events = client.poll();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], RelayEvent(RelayError{"message is 1048577 bytes, the limit is 1048576"}));
  LineReader reader(s);
  std::vector<std::size_t> sizes;
  std::string line, error;
  while (sizes.size() < 2) {
    ASSERT_EQ(reader.next(line, error), LineEnd::Line);
    // Pings share the connection and may fall between the lines, so they are skipped instead of
    // counted.
    if (!line.ends_with("\"type\":\"ping\"}")) sizes.push_back(line.size());
  }
  // The exact line comes first, then {} with its 2 bytes. The refused line would have shown up as
  // 1,048,577.
  EXPECT_EQ(sizes, (std::vector<std::size_t>{kRelayLineLimit, 2}));
}

TEST(RelayClientWrites, AFullSendQueueRefusesAndTheWaitingLinesStillGo) {
  FakeServer server(4096);
  RelayClient client = RelayClient::start(address_of(server.port()), AddressRule::Loopback);
  std::shared_ptr<Socket> s = server.accept();
  ASSERT_TRUE(s);
  // Nobody reads yet: the writer sticks on a full socket and lines wait.
  json::Value big = json::Value::object();
  // Lines of 16 KiB fill the socket buffers on both sides after fairly few sends, after which
  // lines pile up in the client's queue.
  big.set("k", std::string(16 * 1024, 'q'));
  int sent = 0;
  std::vector<RelayEvent> refused;
  // Polling after each send stops the loop at the first refusal, so exactly one line is lost and
  // it is the last one sent. The bound of 20,000 ends the test if no refusal ever comes.
  for (int i = 0; i < 20000 && refused.empty(); ++i) {
    client.send_line(big);
    ++sent;
    if (i % 64 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    refused = client.poll();
  }
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0], RelayEvent(RelayError{"send queue is full (1024 lines), message dropped"}));
  // The queue alone holds 1,024 lines and `sent` includes the refused one, so a smaller count
  // would mean the queue refused early.
  EXPECT_GT(sent, 1024);
  (void)set_receive_timeout(*s, std::chrono::milliseconds(5000));
  LineReader reader(s);
  std::string line, error;
  int received = 0;
  // If the refusal came at send 1,100, then 1,099 lines must arrive. Pings in between are read but
  // not counted.
  while (received < sent - 1) {
    ASSERT_EQ(reader.next(line, error), LineEnd::Line) << received;
    if (line.starts_with("{\"k\":")) ++received;
  }
  EXPECT_EQ(received, sent - 1);
}

TEST(RelayClientReads, ServerLinesBecomeEvents) {
  FakeServer server;
  RelayClient client = RelayClient::start(address_of(server.port()), AddressRule::Loopback);
  std::shared_ptr<Socket> s = server.accept();
  ASSERT_TRUE(s);
  // Lines that must pass without an event are mixed in: blank ones, valid JSON that is not an
  // object, a welcome or join without an id, a msg without a sender, and an unknown type. The
  // valid welcome ends in CRLF, and of its peers only 3 and 1 are usable ids.
  say(*s,
      "\n  \n"
      "{nope\n"
      "[1]\n"
      "{\"type\":\"welcome\"}\n"
      "{\"type\":\"welcome\",\"id\":4,\"peers\":[3,\"x\",-1,2.5,1]}\r\n"
      "{\"type\":\"join\"}\n"
      "{\"type\":\"join\",\"id\":7}\n"
      "{\"type\":\"join\",\"id\":3}\n"
      "{\"type\":\"leave\",\"id\":1}\n"
      "{\"type\":\"msg\",\"data\":1}\n"
      "{\"type\":\"msg\",\"from\":7}\n"
      "{\"type\":\"msg\",\"from\":7,\"data\":{\"b\":[1]}}\n"
      "{\"type\":\"error\",\"message\":5}\n"
      "{\"type\":\"error\",\"message\":\"no\"}\n"
      "{\"type\":\"pong\",\"t\":\"soon\"}\n"
      "{\"type\":\"other\",\"id\":2}\n"
      "{\"type\":\"pong\",\"t\":1e15}\n");
  json::Value data = json::Value::object();
  data.set("b", json::Value::array({1}));
  // A msg without data arrives with a null value, and an error whose message is not a string gets
  // a fixed text. The second join of 3 is still reported as an event although 3 is already a peer.
  const std::vector<RelayEvent> want = {
      RelayError{"server sent invalid JSON"}, RelayWelcome{4, {3, 1}}, RelayJoin{7}, RelayJoin{3}, RelayLeave{1},
      RelayMessage{7, json::Value()},         RelayMessage{7, data},   RelayError{"unknown error"},
      RelayError{"no"},
  };
  EXPECT_EQ(poll_for(client, want.size()), want);
  EXPECT_EQ(client.state(), ClientState::Connected);
  EXPECT_EQ(client.id(), 4u);
  // The list starts as 3 and 1 from the welcome, gains 7, does not gain a second 3, and loses 1.
  EXPECT_EQ(client.peers(), (std::vector<uint64_t>{3, 7}));
  // A pong from the future: 0, not a negative time.
  const auto deadline = RelayClock::now() + std::chrono::seconds(5);
  // A pong yields no event, so there is nothing for poll_for to wait on; the loop watches ping_ms
  // instead and checks that poll stays empty.
  while (!client.ping_ms() && RelayClock::now() < deadline) {
    EXPECT_TRUE(client.poll().empty());
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(client.ping_ms(), 0.0f);
  // A line over the limit ends the connection.
  say(*s, std::string(kRelayLineLimit + 1, ' ') + "\n");
  EXPECT_EQ(poll_for(client, 1),
            std::vector<RelayEvent>{RelayDisconnected{"server sent a line over the size limit"}});
  EXPECT_EQ(client.state(), ClientState::Disconnected);
  // The id and peers belong to the connection and are gone once its end has been polled.
  EXPECT_EQ(client.id(), std::nullopt);
  EXPECT_TRUE(client.peers().empty());
}

TEST(RelayClientReads, EventsPastTheRoomAreCountedAtTheNextPoll) {
  FakeServer server;
  RelayClient client = RelayClient::start(address_of(server.port()), AddressRule::Loopback);
  std::shared_ptr<Socket> s = server.accept();
  ASSERT_TRUE(s);
  std::string lines;
  // 5,000 joins and the one leave below make 5,001 events, the total that delivered and dropped
  // ones must add up to.
  for (int i = 1; i <= 5000; ++i) lines += "{\"type\":\"join\",\"id\":" + std::to_string(i) + "}\n";
  say(*s, lines);
  say(*s, "{\"type\":\"leave\",\"id\":1}\n");
  // Nothing polls during this pause, so the client's reader runs past the room of its queue.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::size_t joins = 0;
  uint64_t dropped = 0;
  std::vector<std::string> dropped_texts;
  const auto deadline = RelayClock::now() + std::chrono::seconds(5);
  while (joins + dropped < 5001 && RelayClock::now() < deadline) {
    for (const RelayEvent& e : client.poll()) {
      // `joins` counts the leave as well: it stands for every event delivered.
      if (std::holds_alternative<RelayJoin>(e) || std::holds_alternative<RelayLeave>(e)) ++joins;
      if (const RelayError* err = std::get_if<RelayError>(&e)) {
        dropped_texts.push_back(err->message);
        // The only errors expected here are the drop notices, which begin with their count; stoull
        // reads that number and stops at the space. If the reader was through before the first
        // poll, 4,096 events arrive and the notice says 905.
        dropped += std::stoull(err->message);
      }
    }
  }
  // 4,096 fit; what the reader met beyond them is counted, once per poll.
  ASSERT_FALSE(dropped_texts.empty());
  for (const std::string& text : dropped_texts)
    EXPECT_EQ(text, std::to_string(std::stoull(text)) + " events were dropped because poll was not called often enough");
  EXPECT_EQ(joins + dropped, 5001u);
  EXPECT_GT(dropped, 0u);
}

TEST(RelayClientReads, TheDisconnectionIsNeverDroppedHoweverFullTheQueue) {
  // As found (the first byte set how the fuzz run's server cut its writes):
  // a welcome, then far more invalid lines than the event queue holds, then
  // the server closes.
  Result<std::string> found = read_file(HV_TEST_DATA "/disconnection-dropped-when-events-full.bin");
  ASSERT_TRUE(found) << found.error().message;
  // The view points into `found`, which must outlive it. The first byte is not part of what the
  // server says.
  const std::string_view lines = std::string_view(*found).substr(1);
  // One line is the welcome, so it is taken off the count. The check below makes sure the recorded
  // input still overfills the queue; without that the test would prove nothing.
  const std::size_t invalid = static_cast<std::size_t>(std::count(lines.begin(), lines.end(), '\n')) - 1;
  ASSERT_GT(invalid, kClientEventRoom);

  FakeServer server;
  RelayClient client = RelayClient::start(address_of(server.port()), AddressRule::Loopback);
  std::shared_ptr<Socket> s = server.accept();
  ASSERT_TRUE(s);
  // Only the sending side is shut afterwards. A full close with unread pings could make the kernel
  // reset the connection, and the client might then lose lines it had not read yet.
  say(*s, lines);
  ::shutdown(s->fd(), SHUT_WR);
  // The client's reader ends its side once it has read to the end; its
  // pings are read and passed over until then. The game has not polled.
  bool ended = false;
  const auto deadline = RelayClock::now() + std::chrono::seconds(10);
  while (!ended && RelayClock::now() < deadline) {
    pollfd p{s->fd(), POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char chunk[4096];
    // Both an orderly end and a receive error count as the client having ended its side.
    ended = ::recv(s->fd(), chunk, sizeof chunk, 0) <= 0;
  }
  ASSERT_TRUE(ended) << "the client's side never ended";

  const std::vector<RelayEvent> events = client.poll();
  // One poll must deliver the full room, then the drop notice, then the disconnection; the last
  // two come on top of the room.
  ASSERT_EQ(events.size(), kClientEventRoom + 2);
  EXPECT_EQ(events.front(), RelayEvent(RelayWelcome{1, {}}));
  EXPECT_EQ(events[kClientEventRoom - 1], RelayEvent(RelayError{"server sent invalid JSON"}));
  // The welcome takes one place, so room - 1 invalid lines fit and the rest are dropped. With a
  // room of 4,096 and 4,100 invalid lines, that is 1 + 4,100 - 4,096 = 5.
  EXPECT_EQ(events[kClientEventRoom],
            RelayEvent(RelayError{std::to_string(1 + invalid - kClientEventRoom) +
                                  " events were dropped because poll was not called often enough"}));
  EXPECT_EQ(events.back(), RelayEvent(RelayDisconnected{"connection closed by server"}));
  EXPECT_EQ(client.state(), ClientState::Disconnected);
  EXPECT_TRUE(client.poll().empty());
}

TEST(RelayClientWithServer, HostAndGuestSeeEachOther) {
  RelayServer server = testing::start_test_relay();
  const std::string address = address_of(server.local().port);
  RelayClient host = RelayClient::start(address, AddressRule::Loopback);
  // Waiting for the host's welcome before starting the guest settles the ids: the host is 1 and
  // the guest is 2.
  EXPECT_EQ(poll_for(host, 1), (std::vector<RelayEvent>{RelayWelcome{1, {}}}));
  RelayClient guest = RelayClient::start(address, AddressRule::Loopback);
  EXPECT_EQ(poll_for(guest, 1), (std::vector<RelayEvent>{RelayWelcome{2, {1}}}));
  EXPECT_EQ(poll_for(host, 1), (std::vector<RelayEvent>{RelayJoin{2}}));
  json::Value data = json::Value::array({1, "two"});
  guest.send_all(data);
  // The guest's line and the answer to the host's own send come from two
  // connections; waiting for the first keeps their order known.
  EXPECT_EQ(poll_for(host, 1), (std::vector<RelayEvent>{RelayMessage{2, data}}));
  host.send_to(json::Value(2), json::Value("hi"));
  host.send_to(json::Value(9), json::Value("lost"));
  // The server answers a send to an unknown id with an error to the sender, and the connection
  // stays up for the steps below.
  EXPECT_EQ(poll_for(host, 1), (std::vector<RelayEvent>{RelayError{"no such peer: 9"}}));
  // Only "hi" may arrive; the line meant for peer 9 must not reach the guest.
  EXPECT_EQ(poll_for(guest, 1), (std::vector<RelayEvent>{RelayMessage{1, json::Value("hi")}}));
  EXPECT_EQ(host.peers(), std::vector<uint64_t>{2});
  guest.close();
  EXPECT_EQ(poll_for(host, 1), (std::vector<RelayEvent>{RelayLeave{2}}));
  EXPECT_TRUE(host.peers().empty());
  // A value here needs a pong to have come back, which the ping sent right after connecting has
  // had the whole exchange above to bring.
  EXPECT_TRUE(host.ping_ms().has_value());
  server.stop();
  EXPECT_EQ(poll_for(host, 1), (std::vector<RelayEvent>{RelayDisconnected{"connection closed by server"}}));
}

}  // namespace
}  // namespace hv::net

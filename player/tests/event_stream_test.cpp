// The event stream: the line parser as a table, and the connection loop
// against a fake platform: back-off, the refresh on reconnection, 401s, the
// size limit and stopping.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "player/social/event_stream.h"
#include "player/tests/fake_platform.h"
#include "project/session/session_file.h"

namespace hv::player {
namespace {

using testing::FakePlatform;
using testing::UserFolders;

// Checks the social event stream at two levels. The parser tests feed text in pieces to the reader
// and collect each event as "name=data". The loop tests run the stream on its own thread against
// scripted replies, with a wait that records each back-off instead of sleeping, and compare the
// events, commands and requests that come out. The fixture shares its list of waits with that
// thread under a mutex, and the thread has to be stopped and joined before the fixture goes.
std::vector<std::string> parse_stream(const std::vector<std::string>& pieces, bool* ended = nullptr) {
  std::vector<std::string> events;
  net::EventStream parser = social_stream_reader([&](std::string name, std::string data) {
    events.push_back(name + "=" + data);
    // The callback always asks to go on, so a false from feed() is the parser's own decision.
    return true;
  });
  bool go_on = true;
  // After the first refusal the remaining pieces are not fed, just as nothing more is read from a
  // stream that has ended.
  for (const auto& piece : pieces) go_on = go_on && parser.feed(piece);
  if (ended) *ended = !go_on;
  return events;
}

TEST(SocialStreamReader, DeliversEventsAsTheirEmptyLineArrives) {
  struct Case {
    const char* label;
    std::vector<std::string> pieces;
    std::vector<std::string> events;
  };
  // The byte string for the Unicode space is split before "chat" because a hex escape takes in
  // every hex digit that follows, and "c" is one.
  const Case cases[] = {
      {"named event", {"event: presence\ndata: {\"a\":1}\n\n"}, {"presence={\"a\":1}"}},
      {"two data lines, no name", {"data: a\ndata: b\n\n"}, {"message=a\nb"}},
      {"no space after the colon", {"data:x\n\n"}, {"message=x"}},
      {"two spaces keep one", {"data:  x\n\n"}, {"message= x"}},
      {"name in spaces", {"event:   chat  \ndata: 1\n\n"}, {"chat=1"}},
      {"name in Unicode spaces", {"event:\xe2\x80\x83" "chat\n", "data: 1\n\n"}, {"chat=1"}},
      {"empty line drops a pending name", {"event: chat\n\ndata: {}\n\n"}, {"message={}"}},
      {"carriage returns", {"event: ready\r\ndata: 2\r\n\r\n"}, {"ready=2"}},
      {"comment lines", {": keep-alive\ndata: 3\n: more\n\n"}, {"message=3"}},
      {"other fields and bare words", {"id: 7\nevent\ndata\nretry: 5\ndata: 4\n\n"}, {"message=4"}},
      {"empty data delivers nothing", {"event: x\ndata:\n\n"}, {}},
      {"split across pieces", {"eve", "nt: pre", "sence\nda", "ta: 5\n", "\n"}, {"presence=5"}},
      {"an unfinished event is dropped", {"data: 6\n\ndata: 7\n"}, {"message=6"}},
      {"a last line without a line feed is no event", {"data: 8\n\n", "data: 9"}, {"message=8"}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_stream(c.pieces), c.events) << c.label;
}

TEST(SocialStreamReader, EndsTheStreamOnTextThatIsNotUtf8OrTooLong) {
  bool ended = false;
  // The byte 0xff never occurs in UTF-8. The event before it was already delivered, and the one
  // after it is never read.
  EXPECT_EQ(parse_stream({"data: 1\n\n", "data: \xff\n\n", "data: 2\n\n"}, &ended),
            (std::vector<std::string>{"message=1"}));
  EXPECT_TRUE(ended);
  ended = false;
  // One character over the limit with no line feed, so the limit has to hold for an unfinished
  // line.
  parse_stream({std::string(kStreamTextLimit + 1, 'x')}, &ended);
  EXPECT_TRUE(ended);
  ended = false;
  // Many lines of one event, each short, still reach the limit together.
  std::vector<std::string> lines(1100, "data: " + std::string(1000, 'y') + "\n");
  // 1100 lines of 1007 bytes make 1,107,700 bytes. No empty line follows, so the event stays
  // pending and its data keeps growing.
  parse_stream(lines, &ended);
  EXPECT_TRUE(ended);
  // Set to true first, so that the false below must come from the parse.
  ended = true;
  parse_stream({"data: " + std::string(1000, 'z') + "\n\n"}, &ended);
  EXPECT_FALSE(ended);
}

TEST(EventStreamBackOff, DoublesUpToThirtySeconds) {
  std::vector<int> waits{1};
  while (waits.size() < 8) waits.push_back(next_backoff(waits.back()));
  // Doubling 16 would give 32, which is cut to 30 and stays there.
  EXPECT_EQ(waits, (std::vector<int>{1, 2, 4, 8, 16, 30, 30, 30}));
}

testing::FakeReply stream_reply(std::vector<std::string> pieces, bool hang = false) {
  testing::FakeReply reply;
  reply.status = 200;
  reply.pieces = std::move(pieces);
  reply.hang = hang;
  // A stream that stays open announces more than it sends.
  if (hang) reply.missing = std::size_t{1} << 30;
  return reply;
}

// Runs the stream on a thread of its own; the test's wait records each
// back-off and stops the thread once `waits_to_stop` have passed.
class EventStreamRun : public ::testing::Test {
 protected:
  void start(std::size_t waits_to_stop) {
    client = testing::test_client(platform.url(), "a1");
    // Called on the stream's thread while a test may be reading the list, hence the lock.
    // Returning false ends the loop, so with a limit of 7 the seventh wait is still recorded and
    // no eighth attempt follows.
    client->wait_backoff = [this, waits_to_stop](std::chrono::seconds wait, std::stop_token) {
      std::lock_guard lock(mutex);
      waits.push_back(static_cast<int>(wait.count()));
      if (waits.size() >= waits_to_stop) stop.request_stop();
      return !stop.stop_requested();
    };
    commands = std::make_shared<Channel<SocialCommand>>();
    // The thread's closure holds the sender and the fixture keeps only the channel. The channel
    // can therefore report itself closed once the thread is done.
    thread = std::thread([this, sender = ChannelSender<SocialCommand>(commands)] {
      social_events_stream(sender, client, stop.get_token());
    });
  }
  void TearDown() override {
    // A stream that hangs open ends only on request, so the stop must come before the join. Some
    // tests have already joined, and joining twice would throw.
    stop.request_stop();
    if (thread.joinable()) thread.join();
  }
  std::vector<int> recorded_waits() {
    std::lock_guard lock(mutex);
    return waits;
  }

  UserFolders folders{project::testing::current_test_name()};
  FakePlatform platform{folders};
  std::shared_ptr<SocialClient> client;
  std::shared_ptr<Channel<SocialCommand>> commands;
  std::stop_source stop;
  std::thread thread;
  std::mutex mutex;
  std::vector<int> waits;
};

TEST_F(EventStreamRun, FailedAttemptsWaitLongerEachTime) {
  // One reply is set and seven attempts are made: the platform goes on giving the last reply of a
  // route.
  platform.route("GET /v1/events", 500, "");
  // The recorded waits add up to 91 seconds, none of which are really spent.
  start(7);
  thread.join();
  EXPECT_EQ(recorded_waits(), (std::vector<int>{1, 2, 4, 8, 16, 30, 30}));
  auto events = testing::describe_events(testing::take_events(*client->events, 0));
  // Each failed attempt reports the lost connection again, even if it was already reported.
  EXPECT_EQ(events, std::vector<std::string>(7, "Connected false"));
  for (const auto& r : platform.requests()) EXPECT_EQ(r.header("Authorization"), "Bearer a1");
}

TEST_F(EventStreamRun, AReconnectionRefreshesBeforeItSaysConnected) {
  // The three replies are used in order: a stream that opens and ends, a refused attempt, and a
  // stream that stays open.
  platform.route("GET /v1/events", stream_reply({"event: ready\ndata: {\"user_id\":\"u1\"}\n\n", "data: nope\n\n"}));
  platform.route("GET /v1/events", 500, "");
  platform.route("GET /v1/events", stream_reply({": hello\n"}, true));
  // A limit of 100 waits is never reached here, so the test itself decides when to stop.
  start(100);
  auto first = testing::take_events(*client->events, 4);
  // The text "nope" is not JSON. Its event is still delivered, with null as its data, and the
  // stream goes on.
  EXPECT_EQ(testing::describe_events(first),
            (std::vector<std::string>{"Connected true", R"(StreamEvent ready {"user_id":"u1"})",
                                      "StreamEvent message null", "Connected false"}));
  auto second = testing::take_events(*client->events, 2);
  EXPECT_EQ(testing::describe_events(second), (std::vector<std::string>{"Connected false", "Connected true"}));
  // The Refresh went out before the reconnection's Connected, and only then.
  auto refresh = commands->try_recv();
  ASSERT_TRUE(refresh);
  EXPECT_TRUE(std::holds_alternative<social_command::Refresh>(*refresh));
  EXPECT_FALSE(commands->try_recv());
  // An open stream reset the back-off: 1 after it ended, 2 after the 500.
  EXPECT_EQ(recorded_waits(), (std::vector<int>{1, 2}));
  // Stopping an open stream also reports it as not connected.
  stop.request_stop();
  thread.join();
  EXPECT_EQ(testing::describe_events(testing::take_events(*client->events, 0)),
            (std::vector<std::string>{"Connected false"}));
}

TEST_F(EventStreamRun, A401WithARenewedSessionReconnectsAtOnce) {
  // The renewal needs a stored session. Without one, as in the next test, a 401 ends the thread.
  ASSERT_TRUE(project::write_sealed_session("a1", "r1"));
  platform.route("GET /v1/events", 401, "");
  platform.route("GET /v1/events", stream_reply({}, true));
  platform.route("POST /v1/auth/token/refresh", 200, testing::auth_json("a2", "r2"));
  start(100);
  auto events = testing::take_events(*client->events, 2);
  // The 401 itself is not reported as a lost connection. The new tokens are announced before the
  // stream that uses them.
  EXPECT_EQ(testing::describe_events(events), (std::vector<std::string>{"TokensRefreshed a2 r2", "Connected true"}));
  EXPECT_TRUE(recorded_waits().empty());
  EXPECT_EQ(platform.requests().back().header("Authorization"), "Bearer a2");
}

TEST_F(EventStreamRun, A401WithoutASessionEndsTheThread) {
  platform.route("GET /v1/events", 401, "");
  start(100);
  // No stop was requested, so this join returns only because the loop ended by itself.
  thread.join();
  EXPECT_TRUE(testing::take_events(*client->events, 0).empty());
  EXPECT_TRUE(recorded_waits().empty());
  // Its command sender went with it.
  EXPECT_TRUE(commands->closed());
}

TEST_F(EventStreamRun, ARunawayLineEndsTheStreamAsLost) {
  // The reply stays open and never sends a line feed, so only the reader's limit can end it. With
  // "data: " in front, the line is six characters over.
  platform.route("GET /v1/events", stream_reply({"data: " + std::string(kStreamTextLimit, 'x')}, true));
  start(1);
  thread.join();
  EXPECT_EQ(testing::describe_events(testing::take_events(*client->events, 0)),
            (std::vector<std::string>{"Connected true", "Connected false"}));
  EXPECT_EQ(recorded_waits(), (std::vector<int>{1}));
}

TEST(EventStreamWait, EndsAtOnceWhenStopped) {
  std::atomic<bool> finished{false};
  // Starts as true so that the false checked below must come from the wait.
  bool waited_out = true;
  std::jthread waiter([&](std::stop_token stop) {
    waited_out = wait_unless_stopped(std::chrono::seconds(30), stop);
    finished = true;
  });
  // The request may arrive before the wait has begun, and the wait must still end at once.
  waiter.request_stop();
  waiter.join();
  EXPECT_TRUE(finished);
  EXPECT_FALSE(waited_out);
  // A wait of zero counts as waited out, and a default stop token can never be stopped.
  EXPECT_TRUE(wait_unless_stopped(std::chrono::seconds(0), std::stop_token()));
}

}  // namespace
}  // namespace hv::player

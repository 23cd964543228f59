// Join tickets, room chat and presence against the fake platform.

#include <gtest/gtest.h>

#include <thread>

#include "play/cloud/join_ticket.h"
#include "play/cloud/room_chat.h"
#include "play/tests/cloud_fixture.h"

namespace hv::play {
namespace {

using testing::FakeHttpServer;
using testing::FakeReply;
using testing::reply;
using testing::short_times;

std::string join_text(const Result<JoinTicket>& r) {
  if (!r) return "error " + r.error().message;
  return "ticket " + r->server_id + "|" + r->addr + "|" + r->ticket + "|" + std::to_string(r->players) + "|" +
         std::to_string(r->max);
}

TEST(JoinTickets, RequestAndFailureTexts) {
  const struct {
    const char* name;
    FakeReply answer;
    std::string expected;
  } cases[] = {
      {"object", reply(200, R"({"server_id":"s1","addr":"relay.example:7777","ticket":"t","players":3,"max":8,"x":{}})"),
       "ticket s1|relay.example:7777|t|3|8"},
      {"no players or max", reply(200, R"({"server_id":"s1","addr":"a:7777","ticket":"t"} )"), "ticket s1|a:7777|t|0|0"},
      {"array", reply(200, R"(["s2","b:7777","u"])"), "ticket s2|b:7777|u|0|0"},
      {"array with players", reply(201, R"(["s2","b:7777","u",4])"), "ticket s2|b:7777|u|4|0"},
      {"no ticket", reply(200, R"({"server_id":"s1","addr":"a"})"), "error join reply: "},
      {"error body", reply(404, R"({"error":"no_server","message":"This game has no server"})"),
       "error no_server: This game has no server"},
      {"error without message", reply(400, R"({"error":"bad"})"), "error bad: "},
      {"html", reply(503, "<html>down</html>", "text/html"), "error join HTTP 503: <html>down</html>"},
  };
  for (const auto& c : cases) {
    FakeHttpServer server;
    server.push(c.answer);
    const std::string got = join_text(request_join_ticket(server.url() + "/", "my-game", std::nullopt, short_times()));
    EXPECT_TRUE(got.starts_with(c.expected)) << c.name << ": " << got;
  }
  // The whole body follows a reader's error.
  FakeHttpServer server;
  server.push(reply(200, R"({"server_id":"s1","addr":"a"})"));
  EXPECT_TRUE(join_text(request_join_ticket(server.url(), "g", std::nullopt, short_times()))
                  .ends_with(R"(; body={"server_id":"s1","addr":"a"})"));
}

TEST(JoinTickets, HeadersBoundsAndUnreachable) {
  FakeHttpServer server;
  server.always(reply(200, R"(["s","a:7777","t"])"));
  (void)request_join_ticket(server.url(), "my game/x", std::nullopt, short_times());
  (void)request_join_ticket(server.url(), "g", std::string("tok"), short_times());
  ASSERT_TRUE(server.wait_requests(2));
  const std::vector<testing::SeenRequest> seen = server.requests();
  EXPECT_EQ(seen[0].target, "/v1/join");
  EXPECT_EQ(seen[0].body, R"({"game":"my game/x"})");
  EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
  EXPECT_FALSE(seen[0].has_header("Authorization"));  // a guest
  EXPECT_EQ(seen[1].header("Authorization"), "Bearer tok");

  FakeHttpServer big;
  big.push(reply(200, std::string(kPlatformBodyLimit + 1, ' ')));
  EXPECT_EQ(join_text(request_join_ticket(big.url(), "g", std::nullopt, short_times())),
            "error join body: response too big for into_string");
  const std::string gone = testing::unreachable_url();
  EXPECT_TRUE(join_text(request_join_ticket(gone, "g", std::nullopt, short_times()))
                  .starts_with("error join " + gone + "/v1/join: "));
}

TEST(JoinTickets, AllowedAddressesIgnoreLetterCase) {
  std::vector<std::string> servers{"Relay.Example:7777"};
  allow_relay_server(servers, "relay.example:7777");
  allow_relay_server(servers, "other.example:7777");
  allow_relay_server(servers, "OTHER.example:7777");
  EXPECT_EQ(servers, (std::vector<std::string>{"Relay.Example:7777", "other.example:7777"}));
  EXPECT_EQ(ticket_line(JoinTicket{.ticket = "a\"b"}), "{\"ticket\":\"a\\\"b\"}\n");
}

TEST(RoomChat, ChatEvents) {
  const struct {
    const char* text;
    std::optional<RoomChatItem> item;
  } cases[] = {
      {R"({"channel":"server","server_id":"s1","from":{"display_name":"Ann","handle":"ann"},"text":"hi"})",
       RoomChatItem{"Ann", "hi"}},
      {R"({"channel":"server","server_id":"s1","from":{"display_name":"","handle":"ada"},"text":"yo"})",
       RoomChatItem{"ada", "yo"}},
      {R"({"channel":"server","server_id":"s1","from":{"handle":"ada"},"text":"yo"} )", RoomChatItem{"ada", "yo"}},
      {R"({"channel":"server","server_id":"s1","from":{},"text":"x"})", std::nullopt},
      {R"({"channel":"server","server_id":"s1","text":"x"})", std::nullopt},
      {R"({"channel":"server","server_id":"s2","from":{"handle":"a"},"text":"x"})", std::nullopt},
      {R"({"channel":"guild","server_id":"s1","from":{"handle":"a"},"text":"x"})", std::nullopt},
      {R"({"channel":"server","server_id":"s1","from":{"handle":"a"},"text":5})", std::nullopt},
      {R"({"channel":"server","server_id":"s1","from":{"handle":"a"},"text":"x"} x)", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_chat_event(c.text, "s1"), c.item) << c.text;
}

std::string chat(std::string server, std::string name, std::string text) {
  return R"({"channel":"server","server_id":")" + server + R"(","from":{"display_name":")" + name +
         R"("},"text":")" + text + R"("})";
}

std::vector<RoomChatItem> drain(ChannelReceiver<RoomChatItem>& items) {
  std::vector<RoomChatItem> out;
  while (std::optional<RoomChatItem> item = items.try_recv()) out.push_back(std::move(*item));
  return out;
}

TEST(RoomChat, TheStreamGivesHistoryThenLinesAndReconnects) {
  FakeHttpServer server;
  FakeReply stream = reply(200, "", "text/event-stream");
  // An object split over two data lines under "chat"; the same under
  // "presence"; another server's line; an event cut off by the end.
  const std::string split = chat("s1", "Ann", "two lines");
  stream.pieces = {": hello\n\n", "event: chat\ndata: " + split.substr(0, 20) + "\ndata:" + split.substr(20) + "\n\n",
                   "event: presence\ndata: " + chat("s1", "Bob", "no") + "\n\n",
                   "event: chat\r\ndata: " + chat("s2", "Cy", "other") + "\r\n\r\n",
                   "event: chat\ndata: " + chat("s1", "Dee", "lost") + "\n"};
  server.push(stream);
  server.push(reply(200, R"({"messages":[)" + chat("s1", "Old", "first") + "," + chat("s9", "X", "no") + "," +
                             chat("s1", "Old", "second") + "]}"));
  FakeReply again = reply(200, "", "text/event-stream");
  again.pieces = {"event: chat\ndata: " + chat("s1", "Eve", "back") + "\n\n"};
  server.push(again);
  server.push(reply(401, R"({"error":"unauthorized"})"));
  auto [items_in, items] = make_channel<RoomChatItem>();
  auto stop = std::make_shared<std::atomic<bool>>(false);
  std::thread thread(events_stream_thread, items_in, server.url(), "tok", "s1", stop, short_times());
  items_in = {};
  thread.join();  // the 401 ends it
  EXPECT_EQ(drain(items), (std::vector<RoomChatItem>{{"Old", "first"},
                                                     {"Old", "second"},
                                                     {"Ann", "two lines"},
                                                     {std::nullopt, "Chat reconnected"},
                                                     {"Eve", "back"}}));
  std::vector<std::string> targets;
  for (const testing::SeenRequest& r : server.requests()) {
    targets.push_back(r.target);
    EXPECT_EQ(r.header("Authorization"), "Bearer tok");
  }
  EXPECT_EQ(targets, (std::vector<std::string>{"/v1/events", "/v1/chat/server", "/v1/events", "/v1/events"}));
}

// A quiet room: the stream opens and the platform says nothing on it. The
// history comes once the stream's answer has its success status, not with
// its first bytes, which may never come.
TEST(RoomChat, AQuietRoomGetsItsHistoryAsSoonAsTheStreamOpens) {
  FakeHttpServer server;
  FakeReply quiet = reply(200, "", "text/event-stream");
  quiet.missing = 1 << 20;  // a body announced and never sent
  quiet.hang = true;
  server.push(quiet);
  server.push(reply(200, R"({"messages":[)" + chat("s1", "Old", "first") + "," + chat("s1", "Old", "second") + "]}"));
  auto [items_in, items] = make_channel<RoomChatItem>();
  auto stop = std::make_shared<std::atomic<bool>>(false);
  PlatformTimes times = short_times();
  times.events = std::chrono::seconds(60);  // the silent stream is not given up meanwhile
  std::thread thread(events_stream_thread, items_in, server.url(), "tok", "s1", stop, times);
  items_in = {};
  std::vector<RoomChatItem> got;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (got.size() < 2) {
    std::optional<RoomChatItem> item = items.recv_until(deadline);
    if (!item) break;
    got.push_back(std::move(*item));
  }
  EXPECT_EQ(got, (std::vector<RoomChatItem>{{"Old", "first"}, {"Old", "second"}}));
  // Still on the first stream: nothing was reconnected to get them.
  std::vector<std::string> targets;
  for (const testing::SeenRequest& r : server.requests()) targets.push_back(r.target);
  EXPECT_EQ(targets, (std::vector<std::string>{"/v1/events", "/v1/chat/server"}));
  stop->store(true);
  server.stop();  // ends the silent stream
  thread.join();
  EXPECT_TRUE(drain(items).empty());
}

TEST(RoomChat, FailedConnectionsBackOffAndTheStopFlagEnds) {
  FakeHttpServer server;
  server.push(reply(500, ""));
  server.push(reply(502, ""));
  server.always(reply(500, ""));
  auto [items_in, items] = make_channel<RoomChatItem>();
  auto stop = std::make_shared<std::atomic<bool>>(false);
  const auto start = std::chrono::steady_clock::now();
  std::thread thread(events_stream_thread, items_in, server.url(), "tok", "s1", stop, short_times());
  ASSERT_TRUE(server.wait_requests(3));
  // 1 s after the first failure, 2 s after the second.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2900));
  stop->store(true);
  thread.join();
  EXPECT_TRUE(drain(items).empty());
}

TEST(RoomChat, OverlongStreamLinesBreakTheStream) {
  FakeHttpServer server;
  FakeReply stream = reply(200, "", "text/event-stream");
  stream.pieces = {"data: " + std::string(kChatStreamLineLimit, 'x'), "\n\nevent: chat\ndata: " + chat("s1", "A", "lost") + "\n\n"};
  server.push(stream);
  server.push(reply(200, R"({"messages":[]})"));
  FakeReply bad_text = reply(200, "", "text/event-stream");
  bad_text.pieces = {"data: \xff\xfe\n\nevent: chat\ndata: " + chat("s1", "B", "lost") + "\n\n"};
  server.push(bad_text);
  server.push(reply(401, ""));
  auto [items_in, items] = make_channel<RoomChatItem>();
  std::thread thread(events_stream_thread, items_in, server.url(), "tok", "s1",
                     std::make_shared<std::atomic<bool>>(false), short_times());
  items_in = {};
  thread.join();
  EXPECT_EQ(drain(items), (std::vector<RoomChatItem>{{std::nullopt, "Chat reconnected"}}));
}

TEST(RoomChat, SentLinesAndTheirNotices) {
  FakeHttpServer server;
  server.push(reply(200, "{}"));
  server.push(reply(403, R"({"error":"muted","message":"You are muted for 5 minutes"})"));
  server.push(reply(500, ""));
  server.push(reply(400, R"({"message":""})"));
  auto [texts_in, texts] = make_channel<std::string>();
  auto [items_in, items] = make_channel<RoomChatItem>();
  for (const char* line : {"hello \"all\"", "b", "c", "d"}) texts_in.send(line);
  texts_in = {};
  send_room_chat(std::move(texts), items_in, server.url(), "tok", short_times());
  EXPECT_EQ(drain(items), (std::vector<RoomChatItem>{{std::nullopt, "You are muted for 5 minutes"},
                                                     {std::nullopt, "Chat failed (HTTP 500)"},
                                                     {std::nullopt, "Chat failed (HTTP 400)"}}));
  const std::vector<testing::SeenRequest> seen = server.requests();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].target, "/v1/chat/server");
  EXPECT_EQ(seen[0].body, R"({"text":"hello \"all\""})");
  EXPECT_EQ(seen[0].header("Authorization"), "Bearer tok");

  auto [more_in, more] = make_channel<std::string>();
  more_in.send("x");
  more_in = {};
  send_room_chat(std::move(more), items_in, testing::unreachable_url(), "tok", short_times());
  EXPECT_EQ(drain(items), (std::vector<RoomChatItem>{{std::nullopt, "Chat is offline"}}));
}

TEST(Presence, TheEndOfSessionPostsOnceAndStopsTheStream) {
  FakeHttpServer server;
  server.always(reply(200, "{}"));
  auto stop = std::make_shared<std::atomic<bool>>(false);
  {
    auto [texts_in, texts] = make_channel<std::string>();
    auto [items_in, items] = make_channel<RoomChatItem>();
    PresenceGuard guard(texts_in, std::move(items), server.url(), "tok", stop, short_times());
    EXPECT_TRUE(server.requests().empty());
  }
  EXPECT_TRUE(stop->load());
  const std::vector<testing::SeenRequest> seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].target, "/v1/presence");
  EXPECT_EQ(seen[0].body, R"({"in_game":false})");
  EXPECT_EQ(seen[0].header("Authorization"), "Bearer tok");
  // A platform that takes the connection and answers nothing holds the end
  // within its time limits: the end is no hang.
  testing::SilentPlatform silent;
  const auto start = std::chrono::steady_clock::now();
  { PresenceGuard guard({}, {}, silent.url(), "tok", std::make_shared<std::atomic<bool>>(false), short_times()); }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
}  // namespace hv::play

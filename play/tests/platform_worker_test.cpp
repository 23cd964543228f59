// The platform worker against the fake platform: its reply order, one
// request at a time, its end, cloud saves and the shop.

#include <gtest/gtest.h>

#include <thread>

#include "platform/fs/files.h"
#include "play/tests/cloud_fixture.h"

namespace hv::play {
namespace {

namespace fs = std::filesystem;
using testing::FakeReply;
using testing::reply;

// Each fixture test queues the fake server's answers in the order the worker will ask for them,
// runs the worker or one of its steps, and then checks the requests the server saw and the replies
// the worker sent back. In reply_lines() a trouble reads as its text and another reply as a number
// such as "#5", so one list of strings checks both kind and order. An answer pushed out of step
// goes to the wrong call. Most tests call the step directly on the test's thread; one runs the
// whole worker on a thread of its own.
class PlatformWorkerTest : public testing::CloudTest {
 protected:
  // Each request the platform saw, as "METHOD target".
  std::vector<std::string> seen_targets() {
    std::vector<std::string> targets;
    for (const testing::SeenRequest& r : server.requests()) targets.push_back(r.method + " " + r.target);
    return targets;
  }
};

// One Sync makes four calls, and a failed one does not stop those after it: the list fails, yet
// "#1" still follows and the avatar, items and balance are still asked for.
TEST_F(PlatformWorkerTest, SyncAgainstAnUnreachablePlatformAnswersInOrder) {
  PlatformWorker w = worker(testing::unreachable_url());
  serve_platform_request(w, platform_request::Sync{});
  const std::vector<std::string> lines = reply_lines();
  // An ASSERT, since the lines are read by index below and a shorter list would be read past its
  // end.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_TRUE(lines[0].starts_with("cloud save list: host unreachable: ")) << lines[0];
  EXPECT_EQ(lines[1], "#1");  // SavesChecked
  EXPECT_TRUE(lines[2].starts_with("cloud save avatar: host unreachable: ")) << lines[2];
  EXPECT_TRUE(lines[3].starts_with("shop items: host unreachable: ")) << lines[3];
  EXPECT_TRUE(lines[4].starts_with("shop balance: host unreachable: ")) << lines[4];
}

TEST_F(PlatformWorkerTest, RequestsAreServedOneAtATimeAndTheWorkerEndsWithItsSender) {
  // A slow list holds the Sync; the upload and the purchase sent meanwhile
  // wait for all of it.
  FakeReply slow = reply(200, R"({"saves":[]})");
  // The two pieces join to the same body the reply was made with; the gap between them keeps the
  // list call open while the Buy is queued.
  slow.pieces = {R"({"saves":)", "[]}"};
  slow.gap = std::chrono::milliseconds(300);
  server.push(slow);
  // The answers go out in call order: list, avatar, items, balance for the Sync, then the purchase
  // and its balance. The spendable sums differ, 7 and 2, but both arrive as "#6".
  server.push(reply(200, R"({"avatar":{"preset":"p","body":"b","accent":"a"}})"));
  server.push(reply(200, R"({"items":[]})"));
  server.push(reply(200, R"({"spendable":7})"));
  server.push(reply(200, R"({})"));                 // the purchase
  server.push(reply(200, R"({"spendable":2})"));    // its balance
  auto [requests, requests_out] = make_channel<PlatformRequest>();
  PlatformWorker w = worker(server.url());
  w.requests = std::move(requests_out);
  requests.send(platform_request::Sync{});
  // The lambda is mutable because it moves its captured worker on; a const capture could not be
  // moved from.
  std::thread thread([w = std::move(w)]() mutable { platform_worker(std::move(w)); });
  requests.send(platform_request::Buy{"sword", "pp-1", 10});
  requests = {};  // the game drops its sender: the worker serves what is queued and ends
  // Joining before the checks means the server's list and the reply channel are complete when
  // read.
  thread.join();
  EXPECT_EQ(seen_targets(), (std::vector<std::string>{"GET /v1/games/my-game/saves", "GET /v1/me", "GET /v1/games/my-game/items",
                                               "GET /v1/me/davedi", "POST /v1/items/sword/buy", "GET /v1/me/davedi"}));
  // Request 4, counting from 0, is the POST. It carries the price the game was shown and the
  // game's own purchase id.
  EXPECT_EQ(server.requests()[4].body, R"({"price":10,"request_id":"pp-1"})");
  EXPECT_EQ(reply_lines(), (std::vector<std::string>{"#1", "#2", "#5", "#6", "#7", "#6"}));
  // The worker's sender went with its thread, so the reply channel is at its end as well as empty.
  EXPECT_TRUE(replies.ended());
}

TEST_F(PlatformWorkerTest, RepliesToAGoneGameAreDroppedAndItsQueuedWorkIsStillDone) {
  // The game goes with two requests queued: the worker makes every call of
  // both, its replies go nowhere, and it ends with the requests' sender.
  server.push(reply(200, R"({"items":[]})"));
  server.push(reply(200, R"({})"));              // the purchase
  server.push(reply(200, R"({"spendable":2})"));  // its balance
  PlatformWorker w = worker(server.url());
  // A copy of the reply sender, taken before the worker is moved away, lets the test try the
  // channel after the worker has ended.
  const ChannelSender<PlatformReply> late = w.replies;
  replies = {};
  {
    // The sender lives in this block alone. Both requests are queued before it goes, so the worker
    // can run on the test's own thread and return once they are served; a sender still alive would
    // keep it waiting.
    auto [requests, requests_out] = make_channel<PlatformRequest>();
    requests.send(platform_request::RefreshItems{});
    requests.send(platform_request::Buy{"sword", "pp-2", 5});
    w.requests = std::move(requests_out);
  }
  platform_worker(std::move(w));
  EXPECT_EQ(seen_targets(), (std::vector<std::string>{"GET /v1/games/my-game/items", "POST /v1/items/sword/buy",
                                                    "GET /v1/me/davedi"}));
  // A false from send shows that the receiver was gone, so the worker's replies had nowhere to go
  // while its calls went on.
  EXPECT_FALSE(late.send(platform_reply::Notice{"after the game went"}));
}

// An offset is taken off to reach UTC: 12:00 at +02:00 and 08:30 at -01:30 are both 10:00. A time
// without an offset counts as UTC and a fraction is dropped. February 31 runs on to March 2, while
// month 13, day 0 and times before 1970 give nothing.
TEST(CloudTimes, UtcTimestamps) {
  const int64_t t = 1714557600;  // 2024-05-01T10:00:00Z
  const struct {
    const char* text;
    std::optional<int64_t> seconds;
  } cases[] = {
      {"2024-05-01T10:00:00Z", t},
      {"2024-05-01 12:00:00+02:00", t},
      {"2024-05-01t08:30:00-01:30", t},
      {"2024-05-01T10:00:00.999Z", t},
      {"2024-05-01T10:00:00", t},
      {"+2024-05-01T10:00:00z", t},
      {"2024-05-01T10:00:01Z", t + 1},
      {"2024-02-31T00:00:00Z", 1709337600},  // the day is not held to the month
      {"1970-01-01T00:00:00Z", 0},
      {"2024-13-01T00:00:00Z", std::nullopt},
      {"2024-05-01", std::nullopt},
      {"2024-05-00T00:00:00Z", std::nullopt},
      {"1969-12-31T23:59:59Z", std::nullopt},
      {"2024-05-01T10:00:00Q", std::nullopt},
      {"2024-05-01T10:00:00.Z", std::nullopt},
      {"2024-05-01T10:00:00+0200", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_utc_timestamp(c.text), c.seconds) << c.text;
}

// Of the slots listed, three are fetched: "older", whose cloud time is one second past the file's,
// and "fresh" and "arr", which have no file here. "same" has an equal time, "noclock" has no time
// to compare, and "Save1" breaks the slot rule with its capital.
TEST_F(PlatformWorkerTest, TheSavesPhaseDownloadsOnlyNewerValidSlots) {
  fs::create_directories(saves);
  const int64_t t = 1714557600;
  ASSERT_TRUE(write_file_atomic(saves / "same.json", R"({"old":true})"));
  // The time is set outright, since a file just written would carry the present time and look
  // newer than the cloud's.
  ASSERT_TRUE(set_file_modified(saves / "same.json", t));
  ASSERT_TRUE(write_file_atomic(saves / "older.json", R"({"old":true})"));
  ASSERT_TRUE(set_file_modified(saves / "older.json", t));
  // Links planted at the names a download writes through are not followed.
  const fs::path outside = saves.parent_path() / "outside.txt";
  ASSERT_TRUE(write_file_atomic(outside, "precious"));
  fs::create_symlink(outside, saves / "older.json.bak");
  fs::create_symlink(outside, saves / "fresh.json.tmp");
  server.push(reply(200, R"({"saves":[
      {"slot":"Save1","version":1,"updated_at":"2024-06-01T00:00:00Z"},
      {"slot":"noclock","version":4},
      {"slot":"same","version":5,"updated_at":"2024-05-01T10:00:00Z"},
      {"slot":"older","version":6,"updated_at":"2024-05-01T10:00:01Z"},
      {"slot":"fresh","version":2,"updated_at":"2024-05-01T10:00:00Z"},
      {"slot":"arr","version":3,"updated_at":"2024-05-01T10:00:00Z"},
      "junk", {"slot":"neg","version":-1}]})"));
  // These answer "older", "fresh" and "arr" in list order. The first names version 9, which
  // replaces the list's 6; the second names none, so the list's 2 stays.
  server.push(reply(200, R"({"data":{"z":1,"a":{"b":[1,2]}},"version":9})"));
  server.push(reply(200, R"({"data":{"n":2}})"));
  server.push(reply(200, R"({"data":[1]})"));
  PlatformWorker w = worker(server.url());
  saves_phase(w);
  std::vector<std::string> targets;
  for (const testing::SeenRequest& r : server.requests()) targets.push_back(r.target);
  EXPECT_EQ(targets, (std::vector<std::string>{"/v1/games/my-game/saves", "/v1/games/my-game/saves/older",
                                               "/v1/games/my-game/saves/fresh", "/v1/games/my-game/saves/arr"}));
  EXPECT_EQ(reply_lines(), (std::vector<std::string>{"#3", "#3",
                                                     "cloud save arr: host unreachable: the cloud save is not a save file"}));
  // The download is written anew from the parsed data, with sorted keys and an indent of two, not
  // as the bytes that came.
  EXPECT_EQ(*read_file(saves / "older.json"), "{\n  \"a\": {\n    \"b\": [\n      1,\n      2\n    ]\n  },\n  \"z\": 1\n}");
  // Had the backup been written through the planted link, outside.txt would hold this text
  // instead.
  EXPECT_EQ(*read_file(saves / "older.json.bak"), R"({"old":true})");
  // The file takes the cloud's time, so the same list seen again would find it equal and not fetch
  // it.
  EXPECT_EQ(file_modified_secs(saves / "older.json"), t + 1);
  // There was no earlier "fresh" to keep, so no backup is made.
  EXPECT_FALSE(fs::exists(saves / "fresh.json.bak"));
  EXPECT_FALSE(fs::exists(saves / "older.json.tmp"));
  // symlink_status looks at the link itself; a plain exists would follow it and answer for
  // outside.txt.
  EXPECT_FALSE(fs::exists(fs::symlink_status(saves / "fresh.json.tmp")));
  EXPECT_EQ(*read_file(outside), "precious");
  EXPECT_EQ(*read_file(saves / "same.json"), R"({"old":true})");
  // Versions are noted even for slots not downloaded, and "arr" keeps its 3 though its data was
  // refused. "Save1" and "neg" leave no entry.
  EXPECT_EQ(w.versions, (std::map<std::string, uint64_t>{{"noclock", 4}, {"same", 5}, {"older", 9}, {"fresh", 2}, {"arr", 3}}));
}

// A refusal is told by its error code and message. A 200 whose body has no "saves" array is told
// under the same "host unreachable" words as a failed connection.
TEST_F(PlatformWorkerTest, TheSavesPhaseReportsAFailedList) {
  const struct {
    FakeReply answer;
    std::string line;
  } cases[] = {
      {reply(403, R"({"error":"forbidden","message":"not yours"})"), "cloud save list: forbidden: not yours"},
      {reply(200, R"({"saves":{}})"), "cloud save list: host unreachable: the reply has no \"saves\" list"},
      {reply(200, R"([])"), "cloud save list: host unreachable: the reply has no \"saves\" list"},
  };
  for (const auto& c : cases) {
    server.push(c.answer);
    PlatformWorker w = worker(server.url());
    saves_phase(w);
    EXPECT_EQ(reply_lines(), std::vector<std::string>{c.line});
  }
}

TEST_F(PlatformWorkerTest, UploadsNameTheVersionAndKeepTheFileWhole) {
  fs::create_directories(saves);
  ASSERT_TRUE(write_file_atomic(saves / "one.json", R"({ "b": 1, "a": [ 2 ] })"));
  // The two quotes count towards the size: limit - 1 letters make limit + 1 bytes, one too many,
  // and limit - 2 letters make the limit exactly.
  ASSERT_TRUE(write_file_atomic(saves / "big.json", "\"" + std::string(kCloudSaveLimit - 1, 'x') + "\""));
  ASSERT_TRUE(write_file_atomic(saves / "fits.json", "\"" + std::string(kCloudSaveLimit - 2, 'x') + "\""));
  ASSERT_TRUE(write_file_atomic(saves / "broken.json", "{"));
  // Five answers serve nine calls: four go to "one" and the last to "fits". The other four slots
  // are turned down before anything is sent.
  server.push(reply(200, R"({"version":4,"updated_at":"2024-05-01T10:00:00Z"})"));
  server.push(reply(409, R"({"error":"version_conflict","message":"x","version":12})"));
  server.push(reply(409, R"({"error":"version_conflict"})"));
  server.push(reply(500, R"({"message":"oops"})"));
  server.push(reply(200, R"({})"));
  PlatformWorker w = worker(server.url());
  upload_save(w, "one");
  upload_save(w, "one");
  upload_save(w, "one");
  upload_save(w, "one");
  upload_save(w, "Bad Slot");
  upload_save(w, "big");
  upload_save(w, "fits");
  upload_save(w, "broken");
  upload_save(w, "missing");
  const std::vector<testing::SeenRequest> seen = server.requests();
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[0].method, "PUT");
  EXPECT_EQ(seen[0].target, "/v1/games/my-game/saves/one");
  // With no version known for the slot the upload names 0; the next names the 4 that this one's
  // answer gave.
  EXPECT_EQ(seen[0].body, R"({"data":{"a":[2],"b":1},"version":0})");
  EXPECT_EQ(seen[1].body, R"({"data":{"a":[2],"b":1},"version":4})");
  const std::vector<std::string> lines = reply_lines();
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[0], "#4");
  EXPECT_EQ(lines[1], "cloud save one: version_conflict, the cloud copy changed on another PC (cloud version 12); both copies kept");
  // A conflict that names no cloud version leaves the bracketed part out.
  EXPECT_EQ(lines[2], "cloud save one: version_conflict, the cloud copy changed on another PC; both copies kept");
  // Without an "error" member the HTTP status stands in for the code.
  EXPECT_EQ(lines[3], "cloud save one: HTTP 500: oops");
  EXPECT_EQ(lines[4], "cloud save Bad Slot: not uploaded, a cloud slot is 1 to 32 characters of a-z, 0-9, _ or -");
  EXPECT_EQ(lines[5], "cloud save big: not uploaded, 262145 bytes is over the 262144 byte limit");
  // Exactly 262144 bytes is accepted, and an empty object as the answer still counts as uploaded.
  EXPECT_EQ(lines[6], "#4");
  EXPECT_TRUE(lines[7].starts_with("cloud save " + (saves / "broken.json").string() + ": ")) << lines[7];
  EXPECT_TRUE(lines[7].ends_with("column 1")) << lines[7];
  EXPECT_EQ(lines[8], "cloud save " + (saves / "missing.json").string() + ": No such file or directory");
  // The accepted upload set the file's time to the cloud's; the content is untouched.
  EXPECT_EQ(file_modified_secs(saves / "one.json"), 1714557600);
  EXPECT_EQ(*read_file(saves / "one.json"), R"({ "b": 1, "a": [ 2 ] })");
  // The conflict's 12 is shown in the message but not taken up, so a later upload still names 4
  // and cannot overwrite the copy from the other PC.
  EXPECT_EQ(w.versions.at("one"), 4u);
}

TEST_F(PlatformWorkerTest, ShopReadersAndTheirPrefixes) {
  // A line ending in ": " is a prefix whose detail is left open; the others are whole. The huge
  // spendable is 2^63, one more than a signed 64-bit number holds, so it reads as missing and does
  // not wrap round to a negative balance. A true negative such as -3 is passed on.
  const struct {
    const char* name;
    FakeReply answer;
    void (*call)(const PlatformWorker&);
    std::string line;
  } cases[] = {
      {"avatar", reply(200, R"({"avatar":{"preset":"p","body":"b","accent":"a","x":1}})"), fetch_avatar, "#2"},
      {"avatar missing", reply(200, R"({"name":"n"})"), fetch_avatar, "cloud save avatar: host unreachable: bad avatar in the reply: "},
      {"avatar refused", reply(401, R"({"error":"unauthorized","message":"sign in"})"), fetch_avatar,
       "cloud save avatar: unauthorized: sign in"},
      {"items empty", reply(200, R"({"items":[]})"), parse_shop_items, "#5"},
      {"items missing", reply(200, R"({})"), parse_shop_items, "shop items: host unreachable: bad items in the reply: "},
      {"fractional price", reply(200, R"({"items":[{"id":"a","kind":"k","name":"n","price":4.5}]})"), parse_shop_items,
       "shop items: host unreachable: bad items in the reply: "},
      {"duplicate member", reply(200, R"({"items":[{"id":"a","id":"b","kind":"k","name":"n","price":4}]})"),
       parse_shop_items, "shop items: host unreachable: bad items in the reply: "},
      {"items refused", reply(503, R"({"message":"later"})"), parse_shop_items, "shop items: HTTP 503: later"},
      {"balance", reply(200, R"({"spendable":12,"held":3})"), get_shard_balance, "#6"},
      {"negative balance", reply(200, R"({"spendable":-3})"), get_shard_balance, "#6"},
      {"no spendable", reply(200, R"({"held":3})"), get_shard_balance,
       "shop balance: host unreachable: the reply has no \"spendable\""},
      {"huge spendable", reply(200, R"({"spendable":9223372036854775808})"), get_shard_balance,
       "shop balance: host unreachable: the reply has no \"spendable\""},
      {"fractional spendable", reply(200, R"({"spendable":1.5})"), get_shard_balance,
       "shop balance: host unreachable: the reply has no \"spendable\""},
  };
  for (const auto& c : cases) {
    server.push(c.answer);
    PlatformWorker w = worker(server.url());
    c.call(w);
    const std::vector<std::string> lines = reply_lines();
    ASSERT_EQ(lines.size(), 1u) << c.name;
    EXPECT_TRUE(lines[0].starts_with(c.line)) << c.name << ": " << lines[0];
    // Where the detail is left open there must still be some, so a bare prefix fails.
    if (c.line.ends_with(": ")) {
      EXPECT_GT(lines[0].size(), c.line.size()) << c.name;
    }
  }
}

// An unknown member such as "extra" is ignored, a negative price is kept, and a null "owned" reads
// as false.
TEST_F(PlatformWorkerTest, ItemsReadWithTheirDefaults) {
  server.push(reply(200, R"({"items":[
      {"id":"a","kind":"hat","name":"Hat","price":-4},
      {"id":"b","kind":"k","name":"B","description":"d","price":5,"price_usd":"0.05","creator_gets":3,
       "platform_gets":2,"on_sale":true,"owned":true,"extra":[1]},
      {"id":"c","kind":"k","name":"C","price":1,"owned":null}]})"));
  PlatformWorker w = worker(server.url());
  parse_shop_items(w);
  std::vector<PlatformReply> got = take_replies();
  ASSERT_EQ(got.size(), 1u);
  const std::vector<ShopItem>& items = std::get<platform_reply::Items>(got[0]).items;
  ASSERT_EQ(items.size(), 3u);
  // The whole struct is compared, so the members the reply left out must hold their defaults.
  EXPECT_EQ(items[0], (ShopItem{.id = "a", .kind = "hat", .name = "Hat", .price = -4}));
  EXPECT_EQ(items[1], (ShopItem{"b", "k", "B", "d", 5, "0.05", 3, 2, true, true}));
  EXPECT_FALSE(items[2].owned);
}

TEST_F(PlatformWorkerTest, PurchasesAndTheIdRule) {
  EXPECT_TRUE(is_item_id("Sword_01"));
  EXPECT_TRUE(is_item_id(std::string(64, 'a')));
  // An id may be 64 characters but not 65. A slash would change the path of the buy request, and
  // "é" is no ASCII letter.
  for (const std::string& bad : std::vector<std::string>{"", "a b", std::string(65, 'a'), "a/b", "é"})
    EXPECT_FALSE(is_item_id(bad)) << bad;
  server.push(reply(200, ""));  // accepted with an empty body: bought all the same
  // The balance is asked for after an accepted purchase, not after a refused one, so the three
  // purchases that reach the server use four answers.
  server.push(reply(200, R"({"spendable":5})"));
  server.push(reply(409, R"({"error":"price_changed","message":"now 12"})"));
  // The body is not JSON, so the failure has the status as its error and an empty message.
  server.push(reply(402, "<html>", "text/html"));
  PlatformWorker w = worker(server.url());
  buy_item(w, "Sword_01", "pp-1", 10);
  buy_item(w, "Sword_01", "pp-2", 10);
  buy_item(w, "Sword_01", "pp-3", 10);
  buy_item(w, "no such", "pp-4", 10);
  // "no such" has a space and is refused before any call, so it adds a reply but no request.
  EXPECT_EQ(server.requests().size(), 4u);
  std::vector<PlatformReply> got = take_replies();
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(std::get<platform_reply::Bought>(got[0]).item, "Sword_01");
  EXPECT_EQ(std::get<platform_reply::Balance>(got[1]).spendable, 5);
  // It captures the list by reference, so after got is filled again below, failed(0) reads the new
  // reply.
  const auto failed = [&](std::size_t i) {
    const auto& f = std::get<platform_reply::BuyFailed>(got[i]);
    return f.item + "|" + f.error + "|" + f.message;
  };
  EXPECT_EQ(failed(2), "Sword_01|price_changed|now 12");
  EXPECT_EQ(failed(3), "Sword_01|HTTP 402|");
  EXPECT_EQ(failed(4), "no such|bad_item|not an item id");
  // With the server stopped the connection itself fails, which is told as "offline" and not by an
  // HTTP status.
  server.stop();
  buy_item(w, "Sword_01", "pp-5", 10);
  got = take_replies();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(failed(0).starts_with("Sword_01|offline|host unreachable: ")) << failed(0);
}

}  // namespace
}  // namespace hv::play

// The game's share of a playing tick: F5, the file poll, the event log, the
// purchase prompt and the shop, chat and the recent error lines.

#include <gtest/gtest.h>

#include "engine/sim/debug_gate.h"
#include "play/game/game.h"
#include "play/game/game_events.h"
#include "play/game/opening.h"
#include "play/script/game_lines.h"
#include "json/text/writer.h"
#include "play/tests/game_fixture.h"
#include "play/tests/loaded_game_fixture.h"

namespace hv::play {
namespace {

namespace fs = std::filesystem;

// The codes of the function keys follow one another, so F5 is four after F1.
constexpr engine::KeyCode kF5 = engine::keys::kF1 + 4;

// Drives a loaded game tick by tick. A test puts key events, answers or files in place, calls
// tick() with a time of its choice, and then looks at the event log, the exchange or the script
// state. For the platform, the test holds the worker's end of the request channel, so nothing is
// sent out.
class GameTick : public testing::LoadedGameTest {
 protected:
  // One playing tick at `time` seconds of engine time.
  void tick(float time) {
    // The time is set before the game runs, because the file poll goes by it. The input's end_tick
    // comes last: it closes the tick's key presses, so that a key still held is not taken for a
    // new press in the next tick.
    world.engine.time = time;
    ++world.engine.tick;
    game->tick(world.engine, world.exchange);
    world.engine.input.end_tick();
  }
  // Counts the lines a run of ticks printed.
  static size_t count(const std::string& out, std::string_view line) {
    // Counts places where the text occurs, not whole lines, so the start of a line is enough. The
    // search goes on one character further, so overlapping matches count as well.
    size_t n = 0;
    for (size_t at = out.find(line); at != std::string::npos; at = out.find(line, at + 1)) ++n;
    return n;
  }
  std::vector<std::string> event_kinds() const {
    std::vector<std::string> out;
    // The kind's name is looked up by the index of the event's type in its variant, so the table
    // of names must keep the same order as the variant.
    for (const engine::EventRecord& r : world.engine.event_log.ring)
      out.emplace_back(engine::kEventKindNames[r.event.index()]);
    return out;
  }
  // The game gets the sending end for requests and the receiving end for replies, while the test
  // keeps the other end of the requests. The sender for replies ends with this function, so tests
  // hand replies straight to apply_platform_replies.
  void link_platform() {
    auto [requests, requests_out] = make_channel<PlatformRequest>();
    auto [replies_in, replies] = make_channel<PlatformReply>();
    game->platform = PlatformClient{requests, std::move(replies)};
    sent = std::move(requests_out);
  }
  // What the game sent the worker so far.
  std::vector<PlatformRequest> sent_requests() {
    // Takes out what is waiting and stops at the first empty read, so a second call returns only
    // newer requests.
    std::vector<PlatformRequest> out;
    while (std::optional<PlatformRequest> r = sent.try_recv()) out.push_back(std::move(*r));
    return out;
  }
  ChannelReceiver<PlatformRequest> sent;
  // Sets the prompt directly. Name and price are the same for every id, so a changed name or price
  // in a test comes from a platform reply.
  void open_prompt(std::string id = "sword") {
    PurchasePrompt p;
    p.id = std::move(id);
    p.name = "Sword";
    p.price = 100;
    game->purchase_prompt = p;
  }
  std::vector<json::Value> purchase_events() { return game->script_host.state->read()->purchase_events; }
};

TEST_F(GameTick, F5ReloadsOncePerPressAndNeverForAPlayer) {
  ::testing::internal::CaptureStdout();
  // The key goes down once and stays down over two ticks, which must give one reload. Letting go
  // and pressing again gives the second, and the third press falls in player mode, so the count is
  // 2.
  world.engine.input.key_event(kF5, true);
  tick(0.1f);
  tick(0.2f);  // still held: no second reload
  world.engine.input.key_event(kF5, false);
  world.engine.input.key_event(kF5, true);
  tick(0.3f);
  game->player_mode = true;
  world.engine.input.key_event(kF5, false);
  world.engine.input.key_event(kF5, true);
  tick(0.4f);
  EXPECT_EQ(count(::testing::internal::GetCapturedStdout(), "Reloading project"), 2u);
}

// The press of F5 is the reload's: the game it loads, whose scripts run in
// that very tick, does not see it pressed (the keys pressed with it it does).
TEST_F(GameTick, TheGameF5ReloadedDoesNotSeeItsPress) {
  // Letter codes follow one another too: G is 6 after A.
  constexpr engine::KeyCode kG = engine::keys::kA + ('G' - 'A');
  // The script is written after the game was loaded, so it can only run once F5 has reloaded the
  // project.
  write("game.json", R"({"scene": "scenes/main.json", "script": "scripts/game.luau"})");
  write("scripts/game.luau", R"(
function update(dt)
  if key_pressed("f5") then print("f5 pressed") end
  if key_pressed("g") then print("g pressed") end
end
)");
  game->next_poll = 100;  // no poll finds the files new first
  ::testing::internal::CaptureStdout();
  world.engine.input.key_event(kF5, true);
  world.engine.input.key_event(kG, true);
  tick(0.1f);
  EXPECT_EQ(count(::testing::internal::GetCapturedStdout(), "Reloading project"), 1u);
  std::vector<std::string> printed;
  // What a script prints ends up in the engine's event log, so the log shows which keys the script
  // saw. The G press of the same tick is the counterpart: it shows that the reload hides F5 alone
  // and does not empty the input.
  for (const engine::EventRecord& r : world.engine.event_log.ring)
    if (const auto* p = std::get_if<engine::PrintEvent>(&r.event)) printed.push_back(p->text);
  EXPECT_EQ(printed, std::vector<std::string>{"g pressed"});
}

// Nor does it hear F5 held or let go: the key is the reload's from its
// press to its release. W, held by the game before, still goes up in it.
TEST_F(GameTick, TheGameF5ReloadedHearsNeitherItsHoldNorItsRelease) {
  constexpr engine::KeyCode kW = engine::keys::kA + ('W' - 'A');
  write("game.json", R"({"scene": "scenes/main.json", "script": "scripts/game.luau"})");
  // The keys are bound to actions because the script asks for the release through action_released.
  write("input.json", R"({"actions": {"k_f5": ["f5"], "k_w": ["w"]}})");
  write("scripts/game.luau", R"(
function update(dt)
  if key("f5") then print("f5 held") end
  if action_released("k_f5") then print("f5 released") end
  if action_released("k_w") then print("w released") end
end
)");
  game->next_poll = 100;  // no poll finds the files new first
  ::testing::internal::CaptureStdout();
  // W goes down one tick before the reload. F5 is pressed for the second tick, is still held in
  // the third, where "f5 held" would show, and goes up together with W for the fourth. Only W's
  // release may be printed, and the fifth tick must not repeat it.
  world.engine.input.key_event(kW, true);
  tick(0.1f);
  world.engine.input.key_event(kF5, true);
  tick(0.2f);
  tick(0.3f);
  world.engine.input.key_event(kW, false);
  world.engine.input.key_event(kF5, false);
  tick(0.4f);
  tick(0.5f);
  EXPECT_EQ(count(::testing::internal::GetCapturedStdout(), "Reloading project"), 1u);
  std::vector<std::string> printed;
  for (const engine::EventRecord& r : world.engine.event_log.ring)
    if (const auto* p = std::get_if<engine::PrintEvent>(&r.event)) printed.push_back(p->text);
  EXPECT_EQ(printed, std::vector<std::string>{"w released"});
}

TEST_F(GameTick, FilesArePolledEveryHalfSecondOfEngineTime) {
  write("scripts/a.luau", "x = 1");
  ::testing::internal::CaptureStdout();
  tick(0.0f);  // the first tick polls
  EXPECT_EQ(game->next_poll, 0.5f);
  // The contents stay the same and only the file's time changes, which is enough for the poll to
  // load the script again.
  retime("scripts/a.luau", 5);
  tick(0.3f);  // not yet due
  // A poll is due when the time reaches next_poll, not only when it passes it: at exactly 0.5 the
  // changed file is found and the next poll moves to 1.0.
  tick(0.5f);
  EXPECT_EQ(game->next_poll, 1.0f);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(count(out, "Reloading scripts/a.luau"), 2u) << out;  // once new, once retimed
  EXPECT_TRUE(game->script_host.find_script("scripts/a.luau"));
}

TEST_F(GameTick, APlayersGameAndAFolderWithoutManifestDoNotPoll) {
  // Each round sets just one of the two conditions, so each of them has to stop the poll by
  // itself.
  for (bool player : {true, false}) {
    game->player_mode = player;
    game->no_manifest = !player;
    write("scripts/b.luau", "x = 1");
    // The two rounds use different file times, so the second also has a change that a poll would
    // find.
    retime("scripts/b.luau", player ? 5 : 6);
    ::testing::internal::CaptureStdout();
    tick(1.0f);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    // The poll is not even scheduled: at time 1.0 it would have been due, and next_poll would have
    // moved on.
    EXPECT_EQ(game->next_poll, 0.0f);
  }
}

TEST_F(GameTick, ErrorsWorldEventsAndDebuggerEventsReachTheEventLog) {
  game->script_host.debugger = std::make_shared<engine::DebugGate>();
  game->script_host.debugger->set_breakpoints({});
  game->report_error("boom");
  print_game_line(*game->script_host.state->write(), "hello");
  game->script_host.state->write()->world_events.push_back(engine::QuestEvent{"q", "started", "s1"});
  // The ring is emptied after the error, the line and the quest event were queued, so it then
  // holds only what the tick itself brings over.
  world.engine.event_log.ring.clear();
  tick(0.1f);
  EXPECT_EQ(event_kinds(), (std::vector<std::string>{"error", "print", "quest"}));
  EXPECT_TRUE(game->script_host.error_log.empty());
  // The queues are emptied as they are read, and that is why the second tick adds nothing.
  EXPECT_TRUE(game->script_host.state->read()->world_events.empty());
  tick(0.2f);
  EXPECT_EQ(event_kinds().size(), 3u);  // each goes once
}

TEST_F(GameTick, ConfirmSendsOneRequestCancelClosesThePrompt) {
  link_platform();
  open_prompt();
  world.exchange.ui.purchase_answer = engine::PurchaseAnswer{true, "sword"};
  tick(0.1f);
  // The first confirm set the prompt to buying, so this second one must not send another request;
  // otherwise a double click would buy twice.
  world.exchange.ui.purchase_answer = engine::PurchaseAnswer{true, "sword"};
  tick(0.2f);
  std::vector<PlatformRequest> requests = sent_requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& purchase = std::get<platform_request::Buy>(requests[0]);
  EXPECT_EQ(purchase.item, "sword");
  EXPECT_EQ(purchase.price, 100);
  EXPECT_TRUE(purchase.request_id.starts_with("pp-"));
  EXPECT_TRUE(game->purchase_prompt->buying);
  EXPECT_TRUE(world.exchange.ui.prompt.is_object());
  EXPECT_TRUE(world.exchange.ui.prompt.find("buying")->as_bool());
  // A buying prompt ignores a cancel.
  world.exchange.ui.purchase_answer = engine::PurchaseAnswer{false, "sword"};
  tick(0.3f);
  EXPECT_TRUE(game->purchase_prompt);

  // The flag is reset by hand, since a cancel counts only while no purchase is under way.
  game->purchase_prompt->buying = false;
  world.exchange.ui.purchase_answer = engine::PurchaseAnswer{false, "shield"};  // not this prompt's
  // Called directly instead of through a tick, so that no update comes between the answer and the
  // check of the event it queues.
  answer_purchase_prompt(*game, world.exchange);
  EXPECT_TRUE(game->purchase_prompt);
  world.exchange.ui.purchase_answer = engine::PurchaseAnswer{false, "sword"};
  answer_purchase_prompt(*game, world.exchange);
  EXPECT_FALSE(game->purchase_prompt);
  EXPECT_TRUE(game->last_prompt_closed);
  // The closed prompt is published at once as null, which tells the interface to take it down.
  EXPECT_TRUE(world.exchange.ui.prompt.is_null());
  ASSERT_EQ(purchase_events().size(), 1u);
  EXPECT_EQ(json::to_text(purchase_events()[0]), R"({"id":"sword","message":"","result":"cancelled"})");
  // The scripts of the tick have seen them; the next update empties the queue.
  game->update(world.engine, world.exchange);
  EXPECT_TRUE(purchase_events().empty());
}

TEST_F(GameTick, WithoutAPlatformAConfirmDoesNothing) {
  open_prompt();
  world.exchange.ui.purchase_answer = engine::PurchaseAnswer{true, "sword"};
  tick(0.1f);
  EXPECT_FALSE(game->purchase_prompt->buying);
  // The answer is used up even though it had no effect, so it cannot take hold later, when a
  // platform is there.
  EXPECT_FALSE(world.exchange.ui.purchase_answer);
}

TEST_F(GameTick, ShopRepliesMoveThePrompt) {
  using namespace platform_reply;
  link_platform();
  open_prompt();
  game->purchase_prompt->buying = true;
  ShopItem sword{.id = "sword", .name = "Great Sword", .price = 120, .price_usd = "1.20"};
  ShopItem bow{.id = "bow", .name = "Bow"};
  // The item list updates the open prompt as well as the shop: the name and the price go from
  // "Sword" and 100 to "Great Sword" and 120.
  game->apply_platform_replies({Items{{sword, bow}}, Balance{-5}});
  EXPECT_EQ(game->purchase_prompt->name, "Great Sword");
  EXPECT_EQ(game->purchase_prompt->price, 120);
  // A balance may be negative (a refund taken back) and stays so.
  EXPECT_EQ(game->purchase_prompt->balance, -5);
  EXPECT_EQ(game->balance, -5);
  EXPECT_EQ(game->script_host.state->read()->shop_items->size(), 2u);

  // A changed price does not end the purchase. The prompt stays open with the message and can be
  // confirmed again, fresh items are asked for, and the scripts get no event yet.
  game->apply_platform_replies({BuyFailed{"sword", "price_changed", "the price changed"}});
  EXPECT_TRUE(game->purchase_prompt);
  EXPECT_FALSE(game->purchase_prompt->buying);
  EXPECT_EQ(game->purchase_prompt->error, "the price changed");
  std::vector<PlatformRequest> requests = sent_requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<platform_request::RefreshItems>(requests[0]));
  EXPECT_TRUE(purchase_events().empty());

  // A failure for an item that is not the prompt's still reaches the scripts as "failed".
  // "already_owned" closes the prompt, marks the shop item as owned and reaches the scripts as
  // "owned".
  game->apply_platform_replies({BuyFailed{"bow", "declined", "no money"}, BuyFailed{"sword", "already_owned", "you have it"}});
  EXPECT_FALSE(game->purchase_prompt);
  EXPECT_TRUE(game->last_prompt_closed);
  EXPECT_TRUE(game->script_host.state->read()->shop_items->at(0).owned);
  std::vector<json::Value> events = purchase_events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(json::to_text(events[0]), R"({"id":"bow","message":"no money","result":"failed"})");
  EXPECT_EQ(json::to_text(events[1]), R"({"id":"sword","message":"you have it","result":"owned"})");

  open_prompt("bow");
  game->apply_platform_replies({Bought{"bow"}, Notice{"platform down"}, SaveDownloaded{"slot1"}, SavesChecked{},
                                SaveUploaded{"slot1"}, AvatarInfo{{"knight", "tall", "#ff0000"}}});
  EXPECT_FALSE(game->purchase_prompt);
  EXPECT_EQ(json::to_text(purchase_events().back()), R"({"id":"bow","message":"","result":"bought"})");
  EXPECT_EQ(game->script_host.error_log.back(), "platform down");
  // The upload reply came after the download, yet the download's line is still the last one, so an
  // upload prints nothing.
  EXPECT_EQ(game->script_host.state->read()->printed_lines.back(), "cloud save slot1: newer copy downloaded");
  EXPECT_EQ(game->script_host.state->read()->avatar, (Avatar{"knight", "tall", "#ff0000"}));
}

TEST_F(GameTick, ChatGoesOutAndTheLogKeepsFifty) {
  auto [texts_in, texts] = make_channel<std::string>();
  auto [items, items_out] = make_channel<RoomChatItem>();
  // The guard's end posts to an address that refuses at once.
  game->presence = std::make_unique<PresenceGuard>(texts_in, std::move(items_out), "http://127.0.0.1:1", "t",
                                                   std::make_shared<std::atomic<bool>>(false));
  // The guard holds its own copy of the sender. The test's copy has to go, or the channel would
  // still have a sender after the guard's end and could not count as ended below.
  texts_in = {};
  world.exchange.ui.chat_out = {"hi", "there"};
  for (int i = 0; i < 50; ++i) items.send({"ann", std::to_string(i)});
  items.send({std::nullopt, "Chat is offline"});
  tick(0.1f);
  EXPECT_EQ(texts.try_recv(), std::optional<std::string>("hi"));
  EXPECT_EQ(texts.try_recv(), std::optional<std::string>("there"));
  ASSERT_EQ(world.exchange.ui.chat_log.size(), 50u);
  // 51 items went in, "0" to "49" and the offline notice. With room for 50, the oldest one, "0",
  // is gone and "1" is first.
  EXPECT_EQ(world.exchange.ui.chat_log.front().text, "1");
  EXPECT_EQ(world.exchange.ui.chat_log.back().sender, "");
  EXPECT_EQ(world.exchange.ui.chat_log.back().text, "Chat is offline");
  // The game's end lets the send thread run out.
  game->presence.reset();
  EXPECT_TRUE(texts.ended());
}

TEST_F(GameTick, TheNewestThirtyErrorLinesRemain) {
  for (int i = 0; i < 45; ++i) world.engine.report_error("engine " + std::to_string(i));
  game->report_error("game");
  tick(0.1f);
  ASSERT_EQ(world.engine.recent_errors.size(), 30u);
  // Of the 45 engine errors the first 15 fall out, which leaves "engine 15" to "engine 44". The
  // line reported through the game is not among them.
  EXPECT_EQ(world.engine.recent_errors.back(), "engine 44");
  EXPECT_EQ(world.engine.recent_errors.front(), "engine 15");
  EXPECT_EQ(game->event_cursor, 30u);
  tick(0.2f);  // nothing new: the same lines
  EXPECT_EQ(world.engine.recent_errors.size(), 30u);
  EXPECT_EQ(world.engine.recent_errors.back(), "engine 44");
}

TEST_F(GameTick, ScriptTextsArePublished) {
  {
    // The block ends the write access to the state before collect_engine_events reads from it.
    auto state = game->script_host.state->write();
    state->ui_lines = {"score 3"};
    state->buttons = {"Go"};
    state->title = "Win";
  }
  // What the scripts drew this tick (they draw anew each tick) goes out.
  game->collect_engine_events(world.engine, world.exchange);
  EXPECT_EQ(world.exchange.ui.ui_lines, std::vector<std::string>{"score 3"});
  EXPECT_EQ(world.exchange.ui.buttons, std::vector<std::string>{"Go"});
  EXPECT_EQ(world.exchange.ui.title, "Win");
}

// The big title stays from the tick a script sets it until a script
// replaces it; the panel's lines are drawn anew every tick.
TEST_F(GameTick, ATitleSetOnceStaysWhileTheLinesLastOneTick) {
  write("game.json", R"({"script": "scripts/game.luau"})");
  write("scripts/game.luau", "function start() title('Ready') ui('from start') end\n"
                             "function update(dt) if frame() >= 4 then title('Go') end ui('tick ' .. frame()) end\n");
  // The fixture's game was loaded without this script, so a new one is opened on the changed
  // manifest and loaded.
  game.emplace(std::move(*open_project(project)));
  game->load_project(world.engine, world.exchange);
  // Keeps what was published after one tick. The next tick overwrites the exchange, so a copy is
  // needed, and the defaulted comparison lets a whole tick be checked at once.
  struct Seen {
    std::string title;
    std::vector<std::string> lines;
    bool operator==(const Seen&) const = default;
  };
  std::vector<Seen> seen;
  for (int i = 1; i <= 5; ++i) {
    tick(0.1f * float(i));
    seen.push_back({world.exchange.ui.title, world.exchange.ui.ui_lines});
  }
  ASSERT_EQ(seen.size(), 5u);
  // The line drawn by start() appears together with that of the first update, so drawing anew must
  // not clear it before it has been shown once.
  EXPECT_EQ(seen[0], (Seen{"Ready", {"from start", "tick 1"}}));
  EXPECT_EQ(seen[1], (Seen{"Ready", {"tick 2"}}));
  EXPECT_EQ(seen[2], (Seen{"Ready", {"tick 3"}}));
  // Frames count from 1, so the fourth tick is the first to set "Go". Ticks 2 and 3 set no title
  // and still show "Ready".
  EXPECT_EQ(seen[3], (Seen{"Go", {"tick 4"}}));
  EXPECT_EQ(seen[4], (Seen{"Go", {"tick 5"}}));
}

TEST(PurchaseKeys, EveryKeyIsNew) {
  const std::string a = purchase_request_key(), b = purchase_request_key();
  EXPECT_NE(a, b);
  EXPECT_TRUE(a.starts_with("pp-"));
  // Three dashes, one of them in "pp-", split the key into four parts.
  EXPECT_EQ(std::count(a.begin(), a.end(), '-'), 3);
}

}  // namespace
}  // namespace hv::play

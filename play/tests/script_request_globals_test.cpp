// The globals that queue work for the game, through real game scripts: a
// project's scripts/game.luau runs each tick and the test steers it with
// eval; the game serves the requests after the scripts and the scripts see
// what came of them in the next tick.

#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "json/text/reader.h"
#include "json/text/writer.h"
#include "platform/fs/files.h"
#include "platform/text/quote.h"
#include "play/game/game.h"
#include "play/game/opening.h"
#include "play/game/script_requests.h"
#include "play/script/code_tools.h"
#include "play/tests/game_fixture.h"
#include "play/tests/loaded_game_fixture.h"
#include "platform/fs/files.h"
#include "platform/threads/channel.h"

namespace hv::play {
namespace {

namespace fs = std::filesystem;
using testing::ProjectTest;

// Each tick the game script runs what the test left in `next_step`, then
// writes down the sequence and purchase events it is shown.
constexpr std::string_view kRequestScript = R"(
log = {}
local next_step = nil
function set_step(f) next_step = f end
function take_log()
  local text = table.concat(log, ",")
  log = {}
  return text
end
function update(dt)
  if next_step then
    local f = next_step
    next_step = nil
    f()
  end
  for _, e in ipairs(sequence_events()) do
    table.insert(log, e.sequence .. ":" .. e.kind .. (e.cue and (":" .. e.cue) or ""))
  end
  for _, e in ipairs(purchase_events()) do
    table.insert(log, e.id .. ":" .. e.result .. ":" .. e.message)
  end
end
)";

// Runs a real project whose game script carries out snippets handed to it by the test. A tick runs
// the scripts first and serves their requests afterwards, so a request made in one tick shows its
// events to the scripts in the next. `step` covers exactly those two ticks.
class RequestGlobals : public ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    write("game.json", "{}");
    write("scenes/main.json", "{}");
    write("scripts/game.luau", kRequestScript);
    // Cues at the start and at 0.1 s of a 0.2 s cutscene.
    write("sequences/intro.json", R"({"events": [{"t": 0, "cue": "open"}, {"t": 0.1, "cue": "mid"}], "length": 0.2})");
    // The cue is 4 seconds in, far more than the few ticks these tests let it play, so outro shows
    // up in the log just by starting and stopping.
    write("sequences/outro.json", R"({"events": [{"t": 4, "cue": "late"}], "length": 5})");
    // At 60 ticks a second intro's second cue is due after 6 ticks and its end after 12.
    world.engine.seconds_per_tick = 1.0f / 60;
  }
  // SetUp does not call this, so a test can write more files before the project is read.
  void open() {
    game.emplace(std::move(*open_project(project)));
    game->load_project(world.engine, world.exchange);
    tick();  // the game script's first run
  }
  void tick() {
    // The clock moves before the game runs, so the tick works with the new time.
    world.engine.time += world.engine.seconds_per_tick;
    ++world.engine.tick;
    game->tick(world.engine, world.exchange);
  }
  // The code's value as text, or "error: <message>" without its place.
  std::string eval(std::string_view code) { return testing::eval_in_game(*game, world, code); }
  // Runs `code` inside the next tick's scripts, then lets one more tick
  // show the scripts what came of it; the log of those two ticks.
  std::string step(std::string_view code) {
    // Throws away what earlier ticks logged, so the result belongs to this step alone.
    eval("take_log()");
    // The code becomes the body of a function that the script keeps until its next update. The
    // answer "nil" shows that the code compiled and was stored; it has not run yet.
    EXPECT_EQ(eval("set_step(function() " + std::string(code) + " end)"), "nil");
    // The first tick runs the stored function once and serves what it queued; in the second the
    // script logs the events.
    tick();
    tick();
    return eval("return take_log()");
  }

  testing::World world;
  std::optional<Game> game;
};

// The rows share one game, and each starts from what the row before left playing.
TEST_F(RequestGlobals, SequenceRequestsAreServedInOrderAndScriptsSeeTheirEventsNextTick) {
  open();
  struct Case {
    std::string_view code;
    std::string_view log;
  };
  // In the second row intro is still running, so it is stopped before it starts again. Skipping
  // plays the cue that was still to come and then reports the skip. With nothing playing, skip and
  // stop log nothing. A play and a stop in one tick give no `open`, because both requests are
  // served before the sequence plays its cues. Two plays in one tick both happen, and the second
  // ends the first.
  const Case cases[] = {
      // started and the cue at 0 in the tick it was asked for, seen the tick after
      {"play_sequence('intro')", "intro:started,intro:cue:open"},
      {"play_sequence('intro')", "intro:stopped,intro:started,intro:cue:open"},
      {"skip_sequence()", "intro:cue:mid,intro:skipped"},
      {"skip_sequence() stop_sequence()", ""},
      {"play_sequence('intro') stop_sequence()", "intro:started,intro:stopped"},
      {"play_sequence('outro') play_sequence('intro')", "outro:started,outro:stopped,intro:started,intro:cue:open"},
      {"stop_sequence()", "intro:stopped"},
  };
  for (const Case& c : cases) EXPECT_EQ(step(c.code), c.log) << c.code;
}

TEST_F(RequestGlobals, PlayingNameAndTimeChangeOnlyBetweenScriptRuns) {
  open();
  EXPECT_EQ(eval("return tostring(sequence_playing()) .. ' ' .. sequence_time()"), "nil 0");
  EXPECT_EQ(eval("return sequence_playing() == nil"), "true");
  // `asked` is read right after the request in the same run of the script, where nothing plays
  // yet.
  step("play_sequence('outro') asked = tostring(sequence_playing())");
  EXPECT_EQ(eval("return asked"), "nil") << "the request waits for the end of the scripts";
  EXPECT_EQ(eval("return sequence_playing()"), "outro");
  const std::string time = eval("return sequence_time()");
  // Two ticks have passed by now, the one that served the request and the one after it, so the
  // time is 2/60 or about 0.033 seconds.
  EXPECT_NEAR(std::stod(time), 2 * world.engine.seconds_per_tick, 1e-5) << time;
  EXPECT_EQ(eval("return sequence_time() == sequence_time()"), "true");

  // Replaced, then run to the end: done, and nothing plays.
  EXPECT_EQ(step("play_sequence('intro')"), "outro:stopped,intro:started,intro:cue:open");
  // 0.2 s is 12 ticks; a few more show that nothing follows the end.
  for (int i = 0; i < 16; ++i) tick();
  // The two ticks of the step and these 16 make 18, more than the 12 the cutscene lasts. `done`
  // must appear once and last.
  EXPECT_EQ(eval("return take_log()"), "intro:cue:mid,intro:done");
  EXPECT_EQ(eval("return tostring(sequence_playing()) .. ' ' .. sequence_time()"), "nil 0");
}

// The name is checked while the script is still running, so the error reaches the line that made
// the call and the request list stays empty.
TEST_F(RequestGlobals, AnUnknownSequenceIsRefusedAtTheCallAndQueuesNothing) {
  open();
  EXPECT_EQ(eval("play_sequence('nope')"),
            "error: play_sequence: no sequence \"nope\"; the sequences are intro, outro");
  EXPECT_TRUE(game->script_host.state->read()->requests.empty());
  EXPECT_NE(eval("play_sequence()").find("bad argument #1"), std::string::npos);

  // Loading again without the folder gives the other wording of the error, for a project that has
  // no sequences at all.
  fs::remove_all(project / "sequences");
  game->load_project(world.engine, world.exchange);
  tick();
  EXPECT_EQ(eval("play_sequence('intro')"),
            "error: play_sequence: no sequence \"intro\": there is no sequences/ folder or it holds no .json files");
}

TEST_F(RequestGlobals, AScriptLoadedWithTheProjectCanStartASequenceAtOnce) {
  // Top-level code runs during the load, before any tick showed the names.
  write("scripts/opening.luau", "play_sequence('intro')");
  // The load queues the request and the single tick inside `open` serves it, so the names must be
  // known before any tick has run.
  open();
  // The message is evaluated just when the check fails, and then the list has a front element.
  EXPECT_TRUE(game->script_host.recent_errors.empty()) << game->script_host.recent_errors.front();
  EXPECT_EQ(eval("return sequence_playing()"), "intro");
}

TEST_F(RequestGlobals, AVanishedSequenceIsReportedWhenTheRequestIsServed) {
  open();
  // Taking the sequence out behind the script's back and pushing the request by hand goes around
  // the check at the call. The name has to be checked again when the request is served.
  game->sequence_player.sequences.erase("intro");
  game->script_host.recent_errors.clear();
  game->script_host.state->write()->requests.push_back({ScriptRequest::Kind::PlaySequence, "intro"});
  serve_script_requests(*game, world.engine, world.exchange);
  ASSERT_EQ(game->script_host.recent_errors.size(), 1u);
  EXPECT_EQ(game->script_host.recent_errors[0], "play_sequence: no sequence \"intro\"; the sequences are outro");
  // The failed request must not leave anything playing.
  EXPECT_FALSE(game->sequence_player.playing);
}

TEST_F(RequestGlobals, PurchasePromptsEndAsEventsTheScriptsSeeNextTick) {
  open();
  // The game has no platform client at this point, and the prompt still ends in an event instead
  // of an error in the script.
  EXPECT_EQ(step("prompt_purchase('sword')"), "sword:unavailable:purchases need a signed-in player in Halvern Rire");
  // Before a shop is loaded these return nil, even for an id with characters that
  // `prompt_purchase` would refuse.
  EXPECT_EQ(eval("return tostring(shop_items()) .. tostring(owns_item('no such!')) .. tostring(player_avatar())"),
            "nilnilnil");

  // A client is now present but no item list, which gives a different message. The receiving end
  // of the channel is dropped at the end of this statement, so nothing reads what is sent.
  game->platform = PlatformClient{make_channel<PlatformRequest>().first, {}};
  EXPECT_EQ(step("prompt_purchase('sword')"), "sword:unavailable:the shop has not loaded yet");
  {
    auto state = game->script_host.state->write();
    // One item for each answer: `sword` can be bought, `hat` is owned already and `relic` is not
    // on sale.
    state->shop_items = std::vector<ShopItem>{
        {.id = "sword", .name = "Sword", .price = 100, .on_sale = true},
        {.id = "hat", .on_sale = true, .owned = true},
        {.id = "relic", .on_sale = false},
    };
  }
  struct Case {
    std::string_view code;
    std::string_view log;
  };
  // In the last row `hat` fails because a prompt is open, although it is owned: that check comes
  // before the one that gave `already owned` in the first row. `sword` logs nothing, since its
  // prompt still waits for the player.
  const Case cases[] = {
      {"prompt_purchase('hat')", "hat:owned:already owned"},
      {"prompt_purchase('relic')", "relic:unavailable:not for sale"},
      {"prompt_purchase('ghost')", "ghost:unavailable:no such item in this game's shop"},
      // The first opens the prompt and waits for the player; the second is refused.
      {"prompt_purchase('sword') prompt_purchase('hat')", "hat:failed:another purchase prompt is open"},
  };
  for (const Case& c : cases) EXPECT_EQ(step(c.code), c.log) << c.code;
  ASSERT_TRUE(game->purchase_prompt);
  EXPECT_EQ(game->purchase_prompt->id, "sword");
  EXPECT_EQ(game->purchase_prompt->price, 100u);

  // Closes the prompt by hand, so no purchase event comes from it. The closing time set next is
  // what makes the following prompt come too soon.
  game->purchase_prompt.reset();
  game->last_prompt_closed = std::chrono::steady_clock::now();
  EXPECT_EQ(step("prompt_purchase('sword')"), "sword:failed:too soon after the last prompt closed");

  EXPECT_EQ(eval("return owns_item('hat') and not owns_item('sword')"), "true");
  // The list keeps the order in which the items were stored, so the third one is `relic`.
  EXPECT_EQ(eval("return shop_items()[1].id .. shop_items()[1].price .. tostring(shop_items()[3].on_sale)"),
            "sword100false");
  // With the shop loaded an unknown id is an error, where it was nil before.
  EXPECT_EQ(eval("owns_item('ghost')"), "error: owns_item: no item \"ghost\" in this game's shop");
}

TEST_F(RequestGlobals, BadItemIdsAreRefusedAtTheCall) {
  open();
  // An empty id, one of 65 characters, one with a space and one with a quote. JSON text is used to
  // write them into the code, because for these ids it is also a valid Luau string.
  for (std::string id : {std::string(""), std::string(65, 'a'), std::string("a b"), std::string("x\"y")})
    EXPECT_EQ(eval("prompt_purchase(" + json::to_text(json::Value(id)) + ")"),
              "error: prompt_purchase: " + quote(id) + " is not an item id (1 to 64 of A-Z, a-z, 0-9, _ or -)")
        << id;
  // Exactly 64 characters pass. Whether such an item exists is not settled at the call but later,
  // by an event.
  EXPECT_EQ(eval("prompt_purchase('" + std::string(64, 'a') + "') return 1"), "1");
}

TEST_F(RequestGlobals, SettingsChangeAtOnceApplyAfterTheScriptsAndReachTheFile) {
  write("input.json", R"({"actions": {"fire": ["mouse:left"]}})");
  // `open` cannot be used here, because the flag has to be set after the project is opened and
  // before it is loaded.
  game.emplace(std::move(*open_project(project)));
  game->read_player_settings = true;
  game->load_project(world.engine, world.exchange);
  tick();
  const fs::path file = *game->script_host.state->read()->settings.path;
  // Drops the window changes that came from loading, so that what is found below was caused by the
  // script.
  world.exchange.window_changes.clear();

  EXPECT_EQ(eval("return tostring(setting('fullscreen'))"), "nil") << "no default is filled in";
  // `seen` is read in the same run as the change and must already be true; the window and the file
  // follow after the scripts.
  step("set_setting('fullscreen', true) set_setting('best_time', 12.5) seen = setting('fullscreen')");
  EXPECT_EQ(eval("return tostring(seen) .. ' ' .. settings().best_time"), "true 12.5");
  ASSERT_FALSE(world.exchange.window_changes.empty());
  EXPECT_EQ(world.exchange.window_changes.back().fullscreen, true);
  auto written = json::parse(*read_file(file));
  ASSERT_TRUE(written);
  // The file's keys are in alphabetical order, not in the order they were set.
  EXPECT_EQ(json::to_text(*written), R"({"best_time":12.5,"fullscreen":true})");

  // Back to the default at once; the file keeps the last change.
  world.exchange.window_changes.clear();
  // Clears the time of the last save, so the second round of changes reaches the file within the
  // two ticks of the step.
  game->script_host.state->write()->settings_saved_at.reset();
  // Setting a value to nil removes it like a reset does, and resetting a name that was never set
  // is no error. The file ends up as an empty object.
  step("reset_setting('fullscreen') set_setting('best_time', nil) reset_setting('never_set')");
  ASSERT_EQ(world.exchange.window_changes.size(), 1u);
  // The window is told false, the default, although the script reads an unset `fullscreen` as nil.
  EXPECT_EQ(world.exchange.window_changes[0].fullscreen, false);
  EXPECT_EQ(json::to_text(*json::parse(*read_file(file))), "{}");

  // reset_bindings forgets the saved ones and reads input.json again after the scripts.
  {
    auto state = game->script_host.state->write();
    ASSERT_TRUE(state->settings.set("bindings", *json::parse(R"({"fire": ["k"]})")));
  }
  // With the action gone from the live map, finding it again after the reset proves that
  // input.json was read anew.
  world.engine.input.action_map.actions.erase("fire");
  step("reset_bindings()");
  EXPECT_EQ(game->script_host.state->read()->settings.find("bindings"), nullptr);
  EXPECT_TRUE(world.engine.input.action_map.actions.contains("fire"));
}

TEST_F(RequestGlobals, SaveLoadAndModelRequestsAreCheckedAtTheCall) {
  open();
  const fs::path saves = game->script_host.state->read()->saves.folder();
  fs::create_directories(saves);
  // An empty object is enough for the slot to be listed and to pass the check at the call. It is
  // not a valid save, which shows when the load is served.
  ASSERT_TRUE(write_file_atomic(saves / "quick.json", "{}"));
  ASSERT_TRUE(write_file_atomic(saves / "Auto.json", "{}"));
  struct Case {
    std::string code;
    std::string result;
  };
  const std::string bad = ": use 1 to 64 letters, digits, _ or -";
  // `LPT1` and `con` fit the pattern of letters and digits but are device names on Windows, and
  // are refused in capitals as well as in small letters. The slot of 65 characters is one over the
  // limit.
  const Case cases[] = {
      {"save_game()", "error: missing argument"},
      {"save_game('a', {1, 2})", "error: save_game: extra must be a map"},
      {"save_game('a b')", "error: save_game: bad slot name \"a b\"" + bad},
      {"save_game('LPT1')", "error: save_game: bad slot name \"LPT1\"" + bad},
      {"save_game('" + std::string(65, 'a') + "')", "error: save_game: bad slot name \"" + std::string(65, 'a') + "\"" + bad},
      {"load_game('con')", "error: load_game: bad slot name \"con\"" + bad},
      {"load_game('slot9')", "error: load_game: no save \"slot9\"; saves: Auto, quick"},
      {"make_model('crate', {shape = 'box'})", "error: make_model: parts must be a list"},
      {"make_model('crate')", "error: make_model: parts must be a list"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.code), c.result) << c.code;
  // None of the refused calls above left a request behind.
  EXPECT_TRUE(game->script_host.state->read()->requests.empty());

  // Queued in order; one save per slot a tick (the last extra in the first
  // one's place), at most four slots.
  const std::string long_slot(64, 'a');
  // The slots s1, s2, s3 and the long one make four, so saving s5 raises the error. The calls
  // before it stay queued, although the code as a whole ends in failure.
  Result<json::Value> r = eval_with_world(game->script_host, world.engine,
                                          "save_game('s1', {a = 1}) load_game('quick') save_game('s2') "
                                          "save_game('s1', {b = 2}) save_game('s3', {}) save_game('" +
                                              long_slot + "') make_model('crate', {{shape = 'cube'}}) save_game('s5')");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message.find("save_game: at most 4 slots can be saved in one tick"), std::string::npos)
      << r.error().message;
  using K = ScriptRequest::Kind;
  // s1 keeps its first place but carries `{b = 2}` from the later call. A save without extra data
  // is queued with an empty object.
  const std::vector<ScriptRequest> expected{
      {K::SaveGame, "s1", *json::parse(R"({"b": 2})")},
      {K::LoadGame, "quick"},
      {K::SaveGame, "s2", json::Value::object()},
      {K::SaveGame, "s3", json::Value::object()},
      {K::SaveGame, long_slot, json::Value::object()},
      {K::MakeModel, "crate", *json::parse(R"([{"shape": "cube"}])")},
  };
  EXPECT_EQ(game->script_host.state->read()->requests, expected);
  game->script_host.recent_errors.clear();
  // The count is taken as a difference, so reports from before this point do not matter.
  const uint64_t reported = game->script_host.reported_errors;
  // One request that fails, here the load, does not keep the later ones from being served.
  serve_script_requests(*game, world.engine, world.exchange);
  // The saves are written; the load of a file that is no save is reported.
  EXPECT_EQ(game->script_host.reported_errors - reported, 1u);
  const std::deque<std::string> lines{"load_game: " + (saves / "quick.json").string() + ": missing or bad \"format\""};
  EXPECT_EQ(game->script_host.recent_errors, lines);
  for (const std::string& slot : {std::string("s1"), std::string("s2"), std::string("s3"), long_slot})
    EXPECT_TRUE(fs::exists(saves / (slot + ".json"))) << slot;
  Result<json::Value> s1 = json::parse(*read_file(saves / "s1.json"));
  ASSERT_TRUE(s1);
  EXPECT_EQ(json::to_text(*s1->find("extra")), R"({"b":2})") << "the last call's extra";
  EXPECT_TRUE(fs::exists(project / "models" / "crate.json")) << "the model is built after the saves";
}

TEST_F(RequestGlobals, SaveGlobalsActOnTheSavesFolderAtOnce) {
  open();
  const fs::path saves = game->script_host.state->read()->saves.folder();
  const std::string bad = ": use 1 to 64 letters, digits, _ or -";
  struct Case {
    std::string code;
    std::string result;
  };
  // Asking about saves works before there are any, giving false and an empty list. Deleting a slot
  // that is not there is an error, and so is a bad name.
  const Case before[] = {
      {"return save_exists('quick')", "false"},
      {"return #save_slots()", "0"},
      {"return save_exists('a b')", "error: save_exists: bad slot name \"a b\"" + bad},
      {"delete_save('CON')", "error: delete_save: bad slot name \"CON\"" + bad},
      {"delete_save('quick')", "error: delete_save: no save \"quick\"; there are no saves"},
  };
  for (const Case& c : before) EXPECT_EQ(eval(c.code), c.result) << c.code;

  // Saves requested by the scripts are written after them, and the worker is asked to upload each slot.
  std::pair<ChannelSender<PlatformRequest>, ChannelReceiver<PlatformRequest>> upload_channel =
      make_channel<PlatformRequest>();
  // Keeping the receiver lets the test read what the game would send to the worker.
  ChannelReceiver<PlatformRequest>& uploads = upload_channel.second;
  game->platform = PlatformClient{upload_channel.first, {}};
  const auto upload_of = [&] {
    std::optional<PlatformRequest> r = uploads.try_recv();
    return r ? std::get<platform_request::UploadSave>(*r).slot : std::string("<none>");
  };
  EXPECT_EQ(step("save_game('b', {n = 1}) save_game('a')"), "");
  // Uploads come in the order the script asked for the saves, b before a.
  EXPECT_EQ(upload_of(), "b");
  EXPECT_EQ(upload_of(), "a");
  // The time 1 makes this the oldest save, so it is listed third, behind a and b that were just
  // written.
  ASSERT_TRUE(write_file_atomic(saves / "old.json", R"({"saved_at": 1, "game_version": 7, "scene": "x"})"));
  ASSERT_TRUE(write_file_atomic(saves / "bad.json", "{"));
  // The slots are listed from newest to oldest, and the file that cannot be read comes last with
  // its `error` set. A readable save has nil there.
  const Case after[] = {
      {"return save_exists('a')", "true"},
      {"local s = save_slots() return s[3].slot .. ' ' .. s[3].saved_at .. ' ' .. s[3].game_version .. ' ' .. s[3].scene",
       "old 1 7 x"},
      {"local s = save_slots() return s[4].slot .. ' ' .. tostring(s[4].error ~= nil) .. ' ' .. tostring(s[1].error)",
       "bad true nil"},
      {"local s = save_slots() return (s[1].saved_at >= s[2].saved_at) and 'newest first' or 'wrong'", "newest first"},
  };
  for (const Case& c : after) EXPECT_EQ(eval(c.code), c.result) << c.code;
  EXPECT_EQ(step("save_game('a')"), "");
  // Saving a slot a second time keeps its earlier content under this name.
  ASSERT_TRUE(fs::exists(saves / "a.prev.json"));
  EXPECT_EQ(eval("delete_save('a') return save_exists('a')"), "false");
  // Deleting the slot takes the kept copy with it.
  EXPECT_FALSE(fs::exists(saves / "a.prev.json"));
}

}  // namespace
}  // namespace hv::play

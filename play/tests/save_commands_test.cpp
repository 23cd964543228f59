// Saving and loading through the game's commands on a small project, the
// restore's failure table row by row, and save migration.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/text/quote.h"
#include "play/game/save_state.h"
#include "play/tests/game_command_fixture.h"

namespace hv::play {
namespace {

namespace fs = std::filesystem;

class SaveCommands : public testing::GameCommandTest {
 protected:
  Game& game() { return *hooks.game; }
  fs::path saves() { return game().save_store().folder(); }
  std::vector<std::string> take_errors() {
    std::deque<std::string>& ring = game().script_host.recent_errors;
    std::vector<std::string> out(ring.begin(), ring.end());
    ring.clear();
    return out;
  }
  SaveFile capture() {
    Result<SaveFile> save = capture_save_file(game(), world.engine, {});
    EXPECT_TRUE(save);
    return save ? *save : SaveFile{};
  }
};

TEST_F(SaveCommands, TheCommandsSaveListLoadAndDeleteSlotsOnDisk) {
  EXPECT_EQ(text(send_ok(R"({"cmd": "saves"})")), R"({"dir":)" + hv::quote(saves().string()) + R"(,"slots":[]})");
  const std::string slot_text = "give \"slot\", a name of letters, digits, _ or -";
  for (std::string_view name : {"save_game", "load_game", "delete_save"}) {
    EXPECT_EQ(send_failed(std::string(R"({"cmd": ")") + std::string(name) + R"("})"), slot_text) << name;
  }
  EXPECT_EQ(send_failed(R"({"cmd": "save_game", "slot": "a", "extra": [1]})"), "\"extra\" must be an object");
  EXPECT_EQ(send_failed(R"({"cmd": "save_game", "slot": "a b"})"), "bad slot name \"a b\": use 1 to 64 letters, digits, _ or -");
  EXPECT_FALSE(fs::exists(saves())) << "refused saves write nothing";

  const json::Value saved = send_ok(R"({"cmd": "save_game", "slot": "quick", "extra": null})");
  const fs::path file = saves() / "quick.json";
  EXPECT_EQ(text(saved), R"({"path":)" + hv::quote(file.string()) + R"(,"size":)" +
                             std::to_string(fs::file_size(file)) + R"(,"slot":"quick"})");
  Result<json::Value> doc = json::parse(*read_file(file));
  ASSERT_TRUE(doc);
  EXPECT_EQ(text(*doc->find("extra")), "{}");
  EXPECT_EQ(text(*doc->find("game")), "{}") << "a game without a game script saves an empty state";
  EXPECT_EQ(std::string(doc->find("scene")->as_string()), "scenes/main.json");
  EXPECT_FALSE(read_file(file)->ends_with("\n"));

  send_ok(R"({"cmd": "save_game", "slot": "Auto", "extra": {"k": 1}})");
  std::this_thread::sleep_for(std::chrono::milliseconds(3));
  send_ok(R"({"cmd": "save_game", "slot": "quick"})");
  EXPECT_TRUE(fs::exists(saves() / "quick.prev.json"));
  const json::Value listed = send_ok(R"({"cmd": "saves"})");
  ASSERT_EQ(listed.find("slots")->size(), 2u);
  EXPECT_EQ(std::string((*listed.find("slots"))[0].find("slot")->as_string()), "quick") << "newest first";

  send_ok(R"({"cmd": "spawn", "name": "extra", "mesh": "cube"})");
  EXPECT_EQ(text(send_ok(R"({"cmd": "load_game", "slot": "quick"})")), R"({"entities":1,"scene":"scenes/main.json","slot":"quick"})");
  EXPECT_FALSE(world.engine.entities.first_named("extra"));
  EXPECT_EQ(send_failed(R"({"cmd": "load_game", "slot": "gone"})"), "no save \"gone\"; saves: Auto, quick");

  EXPECT_EQ(text(send_ok(R"({"cmd": "delete_save", "slot": "quick"})")), R"({"slot":"quick"})");
  EXPECT_FALSE(fs::exists(saves() / "quick.json"));
  EXPECT_FALSE(fs::exists(saves() / "quick.prev.json"));
  EXPECT_EQ(send_failed(R"({"cmd": "delete_save", "slot": "quick"})"), "no save \"quick\"; saves: Auto");
}

TEST_F(SaveCommands, AScriptWhoseThisIsAListLoadsItBack) {
  write("scripts/game.luau", "function start() this[1] = 'a' this[2] = 'b' end");
  send_ok(R"({"cmd": "reload"})");
  ASSERT_TRUE(game().script_host.game_script);
  send_ok(R"({"cmd": "eval", "code": "this[1] = 'a' this[2] = 'b'"})");
  send_ok(R"({"cmd": "save_game", "slot": "list"})");
  Result<json::Value> doc = json::parse(*read_file(saves() / "list.json"));
  ASSERT_TRUE(doc);
  EXPECT_EQ(text(*doc->find("game")), R"(["a","b"])");
  send_ok(R"({"cmd": "eval", "code": "this[1] = 'changed'"})");
  send_ok(R"({"cmd": "load_game", "slot": "list"})");
  EXPECT_EQ(text(send_ok(R"({"cmd": "eval", "code": "return this[1] .. this[2]"})")), R"("ab")");
}

TEST_F(SaveCommands, OlderSavesGoThroughMigrateSave) {
  write("game.json", R"({"save_version": 3})");
  send_ok(R"({"cmd": "reload"})");
  send_ok(R"({"cmd": "save_game", "slot": "v3"})");
  const std::string v3 = *read_file(saves() / "v3.json");
  const auto with_version = [&](int v) {
    std::string t = v3;
    const std::size_t at = t.find("\"game_version\": 3");
    t.replace(at, 17, "\"game_version\": " + std::to_string(v));
    return t;
  };
  ASSERT_TRUE(write_file_atomic(saves() / "v2.json", with_version(2)));
  ASSERT_TRUE(write_file_atomic(saves() / "v4.json", with_version(4)));
  EXPECT_EQ(send_failed(R"({"cmd": "load_game", "slot": "v4"})"),
            (saves() / "v4.json").string() + ": game_version 4 is newer than this build's 3");
  // Without a game script the older save loads unchanged.
  EXPECT_TRUE(send_ok(R"({"cmd": "load_game", "slot": "v2"})").find("entities"));

  struct Case {
    std::string_view body;
    std::string error;  // empty: loads
  };
  const std::string path = (saves() / "v2.json").string() + ": migrate_save: ";
  const Case cases[] = {
      {"save.extra = {from = from} return save", ""},
      {"return nil", path + "it must return the save map"},
      {"return 5", path + "it must return the save map"},
      {"return {1, 2}", path + "it must return the save map"},
      {"error('no way')", "no way"},
      {"save.bogus = 1 return save", "unknown field"},
  };
  for (const Case& c : cases) {
    write("scripts/game.luau", "function migrate_save(save, from) " + std::string(c.body) + " end\nfunction on_load(extra) print('from ' .. tostring(extra.from)) end");
    send_ok(R"({"cmd": "reload"})");
    engine::EngineCommandResult r = run("load_game", R"({"slot": "v2"})");
    if (c.error.empty()) {
      EXPECT_EQ(r.kind, engine::EngineCommandResult::Kind::Reply) << c.body << ": " << r.text;
      EXPECT_EQ(game().script_host.state->read()->printed_lines.back(), "from 2");
    } else {
      EXPECT_NE(r.text.find(c.error), std::string::npos) << c.body << ": " << r.text;
    }
  }
  // The hook is not called for a save of the game's own version.
  write("scripts/game.luau", "function migrate_save(save, from) error('called') end");
  send_ok(R"({"cmd": "reload"})");
  EXPECT_TRUE(send_ok(R"({"cmd": "load_game", "slot": "v3"})").find("entities"));
}

TEST_F(SaveCommands, TheRestoreRowsThatReturnChangeNothingBeforeTheirStep) {
  const SaveFile base = capture();
  send_ok(R"({"cmd": "spawn", "name": "marker", "mesh": "cube"})");
  struct Case {
    std::string_view what;
    void (*change)(SaveFile&);
    std::string error;
    bool world_kept;  // the marker is still there afterwards
  };
  const Case cases[] = {
      {"game null", [](SaveFile& s) { s.game = json::Value(); }, "L: \"game\" must be an object", true},
      {"game number", [](SaveFile& s) { s.game = json::Value(3); }, "L: \"game\" must be an object", true},
      {"scene outside", [](SaveFile& s) { s.scene = "../x.json"; },
       "L: scene: \"../x.json\" must be a path inside the project folder", true},
      {"world unreadable", [](SaveFile& s) { s.world = json::Value(5); }, "L: world: scenes/main.json: ", true},
  };
  for (const Case& c : cases) {
    SaveFile save = base;
    c.change(save);
    Result<uint64_t> r = restore_game_state(game(), world.engine, save, "L");
    ASSERT_FALSE(r) << c.what;
    EXPECT_TRUE(r.error().message.starts_with(c.error)) << c.what << ": " << r.error().message;
    EXPECT_EQ(world.engine.entities.first_named("marker").has_value(), c.world_kept) << c.what;
  }
}

TEST_F(SaveCommands, TheRestoreRowsThatReportWriteTheirTextAndTheLoadStillAnswers) {
  write("ui/hud.json", R"({"panels": [{"type": "panel", "children": []}]})");
  write("quests/wolves.json", R"({"title": "Wolves", "start": "hunt", "stages": {"hunt": {}}})");
  write("quests/herbs.json", R"({"title": "Herbs", "start": "pick", "stages": {"pick": {}}})");
  write("data/items.json", R"({"fields": {"stack": {"type": "int", "optional": true}, "weight": {"type": "number", "optional": true}},
                               "rows": {"rope": {"stack": 5, "weight": 1}, "lamp": {"weight": 2.5}}})");
  write("scripts/game.luau", "function on_load(extra) error('boom') end");
  write("scenes/cells.json", R"({"cells": {"dir": "cells", "size": 10}})");
  send_ok(R"({"cmd": "reload"})");
  take_errors();
  const SaveFile base = capture();
  {
    auto state = game().script_host.state->write();
    state->quests.runs["wolves"] = {engine::QuestState::Active, "hunt", {}};
    state->inventory.containers["pack"] = {std::nullopt, std::nullopt, {{"rope", 1}}};
  }
  const auto quests_kept = [&] { return game().script_host.state->read()->quests.runs.contains("wolves"); };
  const auto pack_kept = [&] { return game().script_host.state->read()->inventory.containers.contains("pack"); };
  // The hook's failure is the script error's text behind the chunk name.
  const auto is_on_load = [](const std::string& text) {
    return text.starts_with("scripts/game.luau: on_load: ") && text.find(":1: boom") != std::string::npos;
  };
  struct Case {
    std::string_view what;
    void (*change)(SaveFile&);
    std::vector<std::string> reports;  // besides on_load's
  };
  const Case cases[] = {
      {"cells without a cells setting",
       [](SaveFile& s) { s.cells["0_0"] = *json::parse(R"({"from_file": true, "entities": []})"); },
       {"L: the save has cell state but the scene has no \"cells\""}},
      {"bad cell keys and values",
       [](SaveFile& s) {
         s.scene = "scenes/cells.json";
         s.world = *json::parse(R"({"cells": {"dir": "cells", "size": 10}})");
         s.cells["a_b"] = json::Value::object();
         s.cells["01_2"] = json::Value::object();
         s.cells["1_2"] = *json::parse(R"({"from_file": true, "entities": [], "more": 1})");
         s.cells["2_2"] = *json::parse(R"([false, []])");
       },
       {"L: bad cell key \"01_2\"", "L: cell 1_2: unknown field `more`, expected `from_file` or `entities`",
        "L: bad cell key \"a_b\""}},
      {"ui state not an object", [](SaveFile& s) { s.ui.state = json::Value::array(); },
       {"L: ui: bad key \"\": the saved state is not an object"}},
      {"screens", [](SaveFile& s) { s.ui.open = {"hud", "gone", "dialogue"}; }, {"L: screen \"gone\" no longer exists"}},
      {"unknown weather",
       [](SaveFile& s) {
         s.sky = *json::parse(R"({"clock": {"time": 1, "day_minutes": 2, "latitude": 3, "day_of_year": 4, "paused": false},
                                  "weather": "hail", "values": {"cloud_coverage": 0, "cloud_density": 0, "fog": 0,
                                  "fog_tint": [1, 1, 1], "wind_direction": 0, "wind_speed": 0, "rain": 0, "snow": 0,
                                  "wetness": 0, "sun_dim": 0}, "blend": null})");
       },
       {"L: sky: no weather \"hail\"; weather: clear"}},
      {"bad quest state",
       [](SaveFile& s) {
         s.quests["herbs"] = *json::parse(R"({"state": "won"})");
         s.quests["wolves"] = *json::parse(R"({"state": "active", "stage": "hunt"})");
         s.quests["zzz"] = *json::parse(R"({"state": "done"})");
       },
       {"L: saved quests: \"herbs\": \"state\" is inactive, active, done or failed"}},
      {"quest unknown", [](SaveFile& s) { s.quests["zzz"] = *json::parse(R"({"state": "done"})"); },
       {"L: quest \"zzz\" no longer exists"}},
      {"quest stage gone", [](SaveFile& s) { s.quests["wolves"] = *json::parse(R"({"state": "active", "stage": "x"})"); },
       {"L: saved quests: \"wolves\": stage \"x\" no longer exists"}},
      {"container slots", [](SaveFile& s) { s.inventories["bag"] = *json::parse(R"({"slots": 0})"); },
       {"L: saved inventories: \"bag\": slots is 0; it must be 1 to 65536"}},
      {"container weight", [](SaveFile& s) { s.inventories["bag"] = *json::parse(R"({"weight": -1})"); },
       {"L: saved inventories: \"bag\": weight limit is -1; it must be above 0"}},
      {"container key", [](SaveFile& s) { s.inventories["bag"] = *json::parse(R"({"colour": 1})"); },
       {"L: saved inventories: \"bag\": unknown field `colour`, expected one of `slots`, `weight`, `items`"}},
      {"zero count",
       [](SaveFile& s) { s.inventories["bag"] = *json::parse(R"({"items": [{"item": "rope", "count": 0}]})"); },
       {"L: saved inventories: \"bag\": \"rope\" has a count of 0"}},
  };
  for (const Case& c : cases) {
    {
      auto state = game().script_host.state->write();
      state->quests.runs["wolves"] = {engine::QuestState::Active, "hunt", {}};
      state->inventory.containers["pack"] = {std::nullopt, std::nullopt, {{"rope", 1}}};
    }
    SaveFile save = base;
    c.change(save);
    Result<uint64_t> r = restore_game_state(game(), world.engine, save, "L");
    ASSERT_TRUE(r) << c.what << ": " << r.error().message;
    EXPECT_EQ(*r, world.engine.entities.size()) << c.what;
    std::vector<std::string> reports = take_errors();
    ASSERT_FALSE(reports.empty()) << c.what;
    EXPECT_TRUE(is_on_load(reports.back())) << c.what << ": the hook still runs";
    reports.pop_back();
    EXPECT_EQ(reports, c.reports) << c.what;
    const bool quest_row = c.what == std::string_view("bad quest state") || c.what == std::string_view("quest stage gone");
    const bool inventory_row = std::string_view(c.what).starts_with("container") || std::string_view(c.what) == "zero count";
    // The saved log and store replace the old ones whole, unless an entry is bad.
    EXPECT_EQ(quests_kept(), quest_row) << c.what;
    EXPECT_EQ(pack_kept(), inventory_row) << c.what;
  }
  // An item the table no longer has is left out and reported after the store is replaced.
  SaveFile save = base;
  save.inventories["bag"] = *json::parse(R"({"items": [{"item": "rope", "count": 2}, {"item": "gem", "count": 1}]})");
  ASSERT_TRUE(restore_game_state(game(), world.engine, save, "L"));
  std::vector<std::string> reports = take_errors();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0], "L: inventory \"bag: gem\" no longer exists");
  EXPECT_TRUE(is_on_load(reports[1]));
  EXPECT_FALSE(pack_kept()) << "containers missing from the save are gone";
  EXPECT_EQ(game().script_host.state->read()->inventory.containers.at("bag").items.size(), 1u);
  // A sky that does not read switches the sky off without a word.
  world.engine.sky.enabled = true;
  save = base;
  save.sky = *json::parse(R"({"clock": {"time": 1}, "weather": "clear"})");
  ASSERT_TRUE(restore_game_state(game(), world.engine, save, "L"));
  EXPECT_FALSE(world.engine.sky.enabled);
  reports = take_errors();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_TRUE(is_on_load(reports[0]));
}

}  // namespace
}  // namespace hv::play

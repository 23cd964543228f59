// The data table, dialogue and quest loaders and the translation-key check
// through small project folders: good files, refused files with their
// texts, keep-or-drop on reload, the names checked across kinds, the hot
// reload of each kind and the check report's counts.

#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "play/game/check_game.h"
#include "play/game/game.h"
#include "play/game/opening.h"
#include "play/script/host_records.h"
#include "play/tests/game_fixture.h"

namespace hv::play {
namespace {

namespace fs = std::filesystem;
using testing::make_png;
using testing::ProjectTest;

// A Game is built on an empty project folder and nothing is loaded for it, so each test writes the
// files it needs and calls the loaders itself, in the order it needs. Results are read from three
// places: the engine's tables, the script state, and the row views kept for the scripts. Messages
// are read from the script host's error log.
class StoryLoaders : public ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    game.emplace(project);
  }
  // Swaps the log for an empty one, so each call returns only the messages added since the last
  // call. A test that skips it finds the old messages in its next comparison.
  std::vector<std::string> take_errors() { return std::exchange(game->script_host.error_log, {}); }
  luau::Vm& vm() { return game->script_host.vm; }
  // The script value rows[id][field] of a table's view, as text.
  std::string view_cell(const std::string& table, const std::string& id, const std::string& field) {
    // A table without a view gives "<no view>". A cell that is not a string gives its kind in
    // angle brackets, so an optional field that the row leaves out reads as "<nil>", while the
    // text crate reads as "crate".
    auto cache = host_record(vm()).data_row_cache.read();
    auto it = cache->find(table);
    if (it == cache->end()) return "<no view>";
    luau::Value row = vm().raw_get(it->second.rows, luau::Value::string(id));
    luau::Value cell = vm().raw_get(row, luau::Value::string(field));
    return cell.kind() == luau::Kind::String ? cell.as_string() : "<" + std::string(luau::kind_name(cell.kind())) + ">";
  }

  testing::World world;
  // Optional, so that the Game can be built in SetUp, once the base fixture's own SetUp has run.
  std::optional<Game> game;
};

// Row "sword" names something that exists for every field. Row "bad" fails all four name checks
// and leaves out "stack", which brings no message because that field is optional.
constexpr std::string_view kItems = R"({"fields": {"name": "text", "model": "model", "sound": "sound", "icon": "image",
  "stack": {"type": "int", "optional": true}}, "rows": {
  "sword": {"name": "item.sword", "model": "crate", "sound": "click", "icon": "icons/sword.png", "stack": 1},
  "bad": {"name": "item.none", "model": "barrel", "sound": "boom", "icon": "icons/bad.png"}}})";
// A field of type "ref:items" holds the id of a row in table "items". Whether "axe" resolves
// depends on the items file a test writes: kItems has no such row.
constexpr std::string_view kGuards = R"({"fields": {"carries": "ref:items"}, "rows": {
  "g1": {"carries": "sword"}, "g2": {"carries": "axe"}}})";

TEST_F(StoryLoaders, TablesAreCheckedAgainstTheContentLoadedBefore) {
  // These files supply each name that row "sword" uses. For row "bad", the key, the model and the
  // sound are missing, while its icon file exists with the wrong contents, so the image check has
  // to look inside the file and not just for it.
  write("lang/en.json", R"({"item": {"sword": "Sword"}})");
  write("models/crate.json", R"({"parts": [{"shape": "cube"}]})");
  write("sounds/click.json", R"({"wave": "triangle", "freq": 660, "duration": 0.12, "volume": 0.5})");
  write("icons/sword.png", make_png(1, 1));
  write("icons/bad.png", "not a png at all");
  write("data/items.json", kItems);
  // A table is named by its path below data/ without the extension, so this one becomes
  // "npc/guards".
  write("data/npc/guards.json", kGuards);
  // Models, sounds and languages must be loaded before the tables, because a row's names are
  // looked up in what is loaded at that moment. With the tables first, the good row "sword" would
  // be reported too.
  game->load_models(world.engine);
  game->load_sounds(world.engine);
  game->load_languages(world.engine);
  ASSERT_TRUE(take_errors().empty());
  game->load_data_tables(world.engine);
  // Tables in name order, rows in file order, fields in declaration order.
  EXPECT_EQ(take_errors(),
            (std::vector<std::string>{
                "data/items.json: row \"bad\", field \"name\": key \"item.none\" is not in lang/en.json",
                "data/items.json: row \"bad\", field \"model\": model \"barrel\" is not loaded",
                "data/items.json: row \"bad\", field \"sound\": sound \"boom\" is not loaded",
                "data/items.json: row \"bad\", field \"icon\": image \"icons/bad.png\": not a PNG file",
                "data/npc/guards.json: row \"g2\", field \"carries\": ref to \"axe\", which is not a row of table "
                "\"items\"; rows: sword, bad",
            }));
  // A name that does not resolve is reported but does not refuse the table: both are stored
  // although each has a faulty row.
  EXPECT_EQ(world.engine.tables.size(), 2u);
  // The scripts' views: ids in row order, rows by id.
  EXPECT_EQ(view_cell("items", "sword", "model"), "crate");
  // The unresolved reference keeps the text written in the file, so scripts can meet an id that
  // has no row behind it.
  EXPECT_EQ(view_cell("npc/guards", "g2", "carries"), "axe");
  {
    auto cache = host_record(vm()).data_row_cache.read();
    const luau::Value& ids = cache->at("items").ids;
    // Luau lists count from 1, so the first row of the file is at 1 and not at 0.
    EXPECT_EQ(vm().raw_get(ids, luau::Value::number(1)).as_string(), "sword");
    EXPECT_EQ(vm().raw_get(ids, luau::Value::number(2)).as_string(), "bad");
  }
  // "items" gives the item rules.
  auto state = game->script_host.state->read();
  ASSERT_TRUE(state->inventory.item_defs);
  // Both rows count as items, also "bad" with its four failed names.
  EXPECT_EQ(state->inventory.item_defs->size(), 2u);
}

TEST_F(StoryLoaders, ABrokenTableKeepsItsLastGoodVersionADeletedOneIsGone) {
  // "axe" may leave out the optional "stack", and its presence lets guard g2's reference resolve,
  // so the first load is free of messages.
  write("data/items.json", R"({"fields": {"stack": {"type": "int", "optional": true}}, "rows": {"sword": {"stack": 1}, "axe": {}}})");
  write("data/npc/guards.json", kGuards);
  game->load_data_tables(world.engine);
  ASSERT_TRUE(take_errors().empty());
  {
    auto state = game->script_host.state->write();
    // The "axe" stack stands between two "sword" stacks, so that dropping it later shows whether
    // the others keep their order and stay apart.
    state->inventory.containers["bag"].items = {{"sword", 1}, {"axe", 2}, {"sword", 3}};
  }

  // The references into the broken table are checked against the version kept.
  write("data/items.json", R"({"fields": {"stack": "int"}, "rows": {"sword": {"stack": 1})");
  game->load_data_tables(world.engine);
  // The text just written lacks its last two closing braces, so parsing fails. Exactly one message
  // also shows that "npc/guards" was checked against the kept version: with "axe" gone, g2's
  // reference would have added a second one.
  std::vector<std::string> errors = take_errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].starts_with("data/items.json: ")) << errors[0];
  // The message must give a position in the file; the parser's own wording is left open.
  EXPECT_NE(errors[0].find(" at line 1 column "), std::string::npos) << errors[0];
  ASSERT_TRUE(world.engine.tables.lookup("items"));
  EXPECT_EQ((*world.engine.tables.lookup("items"))->rows.size(), 2u);
  // "axe" has a row only in the first version, where it has no stack, so "<nil>" here means that
  // the scripts' view was kept along with the table.
  EXPECT_EQ(view_cell("items", "axe", "stack"), "<nil>");
  EXPECT_EQ(game->script_host.state->read()->inventory.containers.at("bag").items.size(), 3u);

  // A row gone from "items": one message per stack it held; the rest keep their order.
  write("data/items.json", R"({"fields": {"stack": "int"}, "rows": {"sword": {"stack": 1}}})");
  // This version parses, so it replaces the kept one, and the missing "axe" row now affects both
  // the references and the inventories.
  game->load_data_tables(world.engine);
  EXPECT_EQ(take_errors(),
            (std::vector<std::string>{
                "data/npc/guards.json: row \"g2\", field \"carries\": ref to \"axe\", which is not a row of table "
                "\"items\"; rows: sword",
                "inventory \"bag\": 2 \"axe\" dropped because the item is no longer in data/items.json",
            }));
  // The two "sword" stacks stay separate: they are not merged into one of 4.
  EXPECT_EQ(game->script_host.state->read()->inventory.containers.at("bag").items,
            (std::vector<engine::ItemStack>{{"sword", 1}, {"sword", 3}}));

  // Without "items" the rules are absent and the containers stay as they are.
  fs::remove(project / "data/items.json");
  game->load_data_tables(world.engine);
  errors = take_errors();
  // g1 and g2 both refer to a table that no longer exists, which makes two messages; the text of
  // the first is compared. The bag adds none.
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], "data/npc/guards.json: row \"g1\", field \"carries\": ref to table \"items\", which does not exist; "
            "tables: npc/guards");
  EXPECT_FALSE(world.engine.tables.lookup("items"));
  EXPECT_EQ(view_cell("items", "sword", "stack"), "<no view>");
  auto state = game->script_host.state->read();
  EXPECT_FALSE(state->inventory.item_defs);
  // A missing table differs from a missing row: the two "sword" stacks stay although no table
  // defines "sword" any more, whereas "axe" was dropped while "items" still existed.
  EXPECT_EQ(state->inventory.containers.at("bag").items.size(), 2u);
}

TEST_F(StoryLoaders, ItemRowsThatAreRefusedStillMakeItems) {
  write("data/items.json", R"({"fields": {"stack": "int", "weight": "number"}, "rows": {
    "a": {"stack": 4294967295, "weight": 2.5}, "b": {"stack": 4294967296, "weight": 1}}})");
  // The stack size has to fit an unsigned 32-bit number. Row "a" has the largest one, 4294967295,
  // and row "b" is one above it.
  game->load_data_tables(world.engine);
  EXPECT_EQ(take_errors(), std::vector<std::string>{"data/items.json: row \"b\": \"stack\" is 4294967296; it must be "
                                                    "a whole number of at least 1"});
  auto state = game->script_host.state->read();
  EXPECT_EQ(state->inventory.item_defs->at("a"), (engine::ItemDef{4294967295u, 2.5f}));
  // A refused row falls back as a whole: "b" gets a stack of 1 and a weight of 0, although its
  // weight of 1 was readable. Leaving the item out instead would make inventories lose their
  // stacks of it.
  EXPECT_EQ(state->inventory.item_defs->at("b"), (engine::ItemDef{1, 0}));
}

// Only choice 0 of "hi" has a condition and only "help" has an action, so a correct load compiles
// one hook of each of these kinds. "end" is a target that needs no node of that name.
constexpr std::string_view kAnn = R"({"start": "hi", "nodes": {
  "hi": {"speaker": "Ann", "text": "Hello", "choices": [
    {"text": "Help?", "next": "help", "if": "1 + 1 == 2"}, {"text": "Bye", "next": "end"}]},
  "help": {"text": "Sure.", "do": "helped = true"}}})";

TEST_F(StoryLoaders, DialoguesWithTheirHooksCompiled) {
  write("dialogue/ann.json", kAnn);
  // "end" is also accepted as the start, so a dialogue without any nodes loads without a message.
  write("dialogue/town/bob.json", R"({"start": "end", "nodes": {}})");
  game->load_dialogues(world.engine);
  ASSERT_TRUE(take_errors().empty());
  std::shared_ptr<const Dialogue> ann;
  {
    auto state = game->script_host.state->read();
    EXPECT_EQ(state->story.dialogues.size(), 2u);
    EXPECT_TRUE(state->story.dialogues.contains("town/bob"));
    // The shared pointer is copied out, so the dialogue stays usable after the block has ended the
    // access to the state and the hook is called.
    ann = state->story.dialogues.at("ann");
  }
  EXPECT_EQ(ann->node_do.size(), 1u);
  EXPECT_TRUE(ann->choice_do.empty());
  // A condition is compiled as an expression whose value the hook returns.
  auto result = vm().call(ann->choice_if.at({"hi", 0}));
  ASSERT_TRUE(result);
  ASSERT_EQ(result->size(), 1u);
  EXPECT_TRUE((*result)[0].as_bool());
}

TEST_F(StoryLoaders, DialogueFailuresAndTheLastGoodVersion) {
  // The good version has a node "help", which none of the broken texts below has. Finding "help"
  // after a failed load therefore proves that the old version is still in place.
  write("dialogue/ann.json", kAnn);
  game->load_dialogues(world.engine);
  ASSERT_TRUE(take_errors().empty());

  // Each pair is a broken file and the start of its message. The start says where the fault lies:
  // in the third text choice 0 is sound and choice 1 has a valid "if", so the message must name
  // "choice 1: do". What the script compiler or the parser adds after it is not compared.
  const std::pair<std::string_view, std::string_view> broken[] = {
      {R"({"start": "x", "nodes": {}})", "dialogue/ann.json: \"start\" names \"x\", which is not a node; nodes: "},
      {R"({"start": "a", "nodes": {"a": {"text": "", "do": "x = = 1"}}})", "dialogue/ann.json: node \"a\": do: "},
      {R"({"start": "a", "nodes": {"a": {"text": "", "choices": [{"text": "", "next": "end"},
         {"text": "", "next": "end", "if": "true", "do": "for"}]}}})",
       "dialogue/ann.json: node \"a\": choice 1: do: "},
      {R"({"start": "a", "nodes": {"a": {"text": "", "choices": [{"text": "", "next": "end", "if": "x ="}]}}})",
       "dialogue/ann.json: node \"a\": choice 0: if: "},
      {R"({"start": "a", "nodes": {"a": {"text": null}}})", "dialogue/ann.json: invalid type: null"},
  };
  // Nothing is restored between rounds, so the good version has to survive all five failures in a
  // row.
  for (const auto& [text, start] : broken) {
    write("dialogue/ann.json", text);
    game->load_dialogues(world.engine);
    std::vector<std::string> errors = take_errors();
    ASSERT_EQ(errors.size(), 1u) << text;
    EXPECT_TRUE(errors[0].starts_with(start)) << errors[0];
    auto state = game->script_host.state->read();
    ASSERT_TRUE(state->story.dialogues.contains("ann"));
    EXPECT_TRUE(state->story.dialogues.at("ann")->nodes.contains("help")) << "the last good version stays";
  }
  fs::remove(project / "dialogue/ann.json");
  game->load_dialogues(world.engine);
  EXPECT_TRUE(take_errors().empty());
  // A deleted file, unlike a broken one, takes its dialogue away and leaves no message.
  EXPECT_TRUE(game->script_host.state->read()->story.dialogues.empty());
}

TEST_F(StoryLoaders, ARunningDialogueEndsOnlyWhenItsNodeIsGone) {
  game->load_screens(world.engine);
  write("dialogue/ann.json", kAnn);
  game->load_dialogues(world.engine);
  // The position is set directly, as a dialogue name and a node name, without running a
  // conversation. The access to the state ends with this statement, before the next load needs it.
  game->script_host.state->write()->story.active = DialoguePosition{"ann", "help"};
  ASSERT_TRUE(world.engine.ui.open_screen("dialogue"));

  // Another node goes: the dialogue runs on.
  write("dialogue/ann.json", R"({"start": "help", "nodes": {"help": {"text": "Sure, again."}}})");
  game->load_dialogues(world.engine);
  // The start node changed and "hi" is gone, yet the dialogue goes on: what counts is that a node
  // named "help" still exists, even with a new text.
  EXPECT_EQ(game->script_host.state->read()->story.active, (DialoguePosition{"ann", "help"}));
  EXPECT_TRUE(world.engine.ui.is_open("dialogue"));
  // A file that fails keeps the version it runs on.
  write("dialogue/ann.json", "{");
  game->load_dialogues(world.engine);
  EXPECT_TRUE(game->script_host.state->read()->story.active);
  EXPECT_EQ(take_errors().size(), 1u);

  // Its node goes: the dialogue ends and its screen closes, without a word.
  write("dialogue/ann.json", R"({"start": "hi", "nodes": {"hi": {"text": "Hello"}}})");
  game->load_dialogues(world.engine);
  // The new file has only "hi", so the position {"ann", "help"} points at nothing. The position
  // and the open screen have to go together, or the screen would stay up without a dialogue behind
  // it.
  EXPECT_FALSE(game->script_host.state->read()->story.active);
  EXPECT_FALSE(world.engine.ui.is_open("dialogue"));
  EXPECT_TRUE(take_errors().empty());

  // So does a dialogue whose file is deleted.
  game->script_host.state->write()->story.active = DialoguePosition{"ann", "hi"};
  ASSERT_TRUE(world.engine.ui.open_screen("dialogue"));
  fs::remove(project / "dialogue/ann.json");
  game->load_dialogues(world.engine);
  EXPECT_FALSE(game->script_host.state->read()->story.active);
  EXPECT_FALSE(world.engine.ui.is_open("dialogue"));
}

// Texts that start with "@" are translation keys and the others are shown as written, so "Tell
// Ann." and "Talk to Ann" never appear in the key check. The objective "kill" has a count of 3;
// "talk" leaves its count out.
constexpr std::string_view kWolves = R"({"title": "@q.wolves", "start": "hunt", "stages": {
  "hunt": {"text": "@q.hunt", "objectives": {"kill": {"text": "@q.kill", "count": 3}}, "next": "report"},
  "report": {"text": "Tell Ann.", "objectives": {"talk": {"text": "Talk to Ann"}}}}})";

TEST_F(StoryLoaders, QuestsKeepTheirLastGoodVersionAndDropProgressThatNoLongerFits) {
  write("quests/wolves.json", kWolves);
  write("quests/side/herbs.json", R"({"title": "Herbs", "start": "pick", "stages": {"pick": {}}})");
  game->load_quests();
  ASSERT_TRUE(take_errors().empty());
  {
    auto state = game->script_host.state->write();
    EXPECT_EQ(state->quests.definitions.size(), 2u);
    // The active run stands on "report", the second stage, which a later version of the file
    // leaves out. The finished run of "side/herbs" stands on no stage.
    state->quests.runs["wolves"] = {engine::QuestState::Active, "report", {{"talk", 0}}};
    state->quests.runs["side/herbs"] = {engine::QuestState::Done, "", {}};
  }

  write("quests/wolves.json", R"({"title": "", "start": "gone", "stages": {}})");
  // The start stage does not exist, so the file is refused. The kept version still has "report",
  // and so the progress is not touched.
  game->load_quests();
  EXPECT_EQ(take_errors(), std::vector<std::string>{"quests/wolves.json: \"start\" names stage \"gone\", which does "
                                                    "not exist; stages: "});
  EXPECT_EQ(game->script_host.state->read()->quests.runs.size(), 2u);  // on the version kept

  // The stage the quest stands on is gone; a done quest without a stage survives any change.
  write("quests/wolves.json", R"({"title": "", "start": "hunt", "stages": {"hunt": {}}})");
  write("quests/side/herbs.json", R"({"title": "Herbs", "start": "x", "stages": {"x": {}}})");
  // "wolves" now has only "hunt", so its run on "report" is dropped. "side/herbs" has replaced its
  // stage "pick" by "x", which does not matter to a run that is done.
  game->load_quests();
  EXPECT_EQ(take_errors(), std::vector<std::string>{"quests/wolves.json: progress dropped because the quest or its "
                                                    "stage no longer exists"});
  {
    auto state = game->script_host.state->read();
    EXPECT_FALSE(state->quests.runs.contains("wolves"));
    EXPECT_TRUE(state->quests.runs.contains("side/herbs"));
  }
  fs::remove(project / "quests/side/herbs.json");
  // Being done protects a run from changed stages but not from the loss of the quest itself. Once
  // the file is deleted, the run goes too, with a message.
  game->load_quests();
  EXPECT_EQ(take_errors(), std::vector<std::string>{"quests/side/herbs.json: progress dropped because the quest or "
                                                    "its stage no longer exists"});
  EXPECT_EQ(game->script_host.state->read()->quests.definitions.size(), 1u);
}

TEST_F(StoryLoaders, TheKeyCheckInItsThreePasses) {
  // English has hud.score and q.hunt. The keys hud.go and q.kill exist only in German and must
  // still be reported.
  write("lang/en.json", R"({"hud": {"score": "Score"}, "q": {"hunt": "Hunt"}})");
  write("lang/de.json", R"({"hud": {"go": "Los"}, "q": {"kill": "Töten"}})");
  write("ui/hud.json", R"({"panels": [{"type": "panel", "children": [
    {"type": "text", "text": "@hud.score"}, {"type": "button", "id": "go", "tooltip": "@hud.tip", "label": "@hud.go"}]}]})");
  // The start node's id contains a quote, which the message has to escape. The id also sorts
  // before "hi", although it comes second in the file, which shows the order by name.
  write("dialogue/ann.json", R"({"start": "a\"b", "nodes": {
    "hi": {"speaker": "@npc.ann", "text": "@ann.hi", "choices": [{"text": "@ann.bye", "next": "end"}, {"text": "ok", "next": "end"}]},
    "a\"b": {"text": "@ann.hi", "next": "hi"}}})");
  write("quests/wolves.json", kWolves);
  game->load_screens(world.engine);
  game->load_languages(world.engine);
  game->load_dialogues(world.engine);
  game->load_quests();
  // The loaders themselves accept unknown keys without a word, so every message after this line
  // comes from the key check.
  ASSERT_EQ(take_errors(), std::vector<std::string>{}) << "the files load";
  game->check_text_keys(world.engine);
  // Screens, then dialogues (nodes in name order: text, speaker, choices),
  // then quests (title, stages in id order: text, objectives); a key used
  // twice is reported twice; another language does not count.
  EXPECT_EQ(take_errors(), (std::vector<std::string>{
                               "ui/hud.json: key \"hud.tip\" is not in lang/en.json",
                               "ui/hud.json: key \"hud.go\" is not in lang/en.json",
                               "dialogue/ann.json: node \"a\\\"b\": key \"ann.hi\" is not in lang/en.json",
                               "dialogue/ann.json: node \"hi\": key \"ann.hi\" is not in lang/en.json",
                               "dialogue/ann.json: node \"hi\": key \"npc.ann\" is not in lang/en.json",
                               "dialogue/ann.json: node \"hi\": key \"ann.bye\" is not in lang/en.json",
                               "quests/wolves.json: title: key \"q.wolves\" is not in lang/en.json",
                               "quests/wolves.json: stage \"hunt\", objective \"kill\": key \"q.kill\" is not in "
                               "lang/en.json",
                           }));
  // Without a file for the default language every key is missing.
  fs::remove(project / "lang/en.json");
  game->load_languages(world.engine);
  game->check_text_keys(world.engine);
  // The eight messages from before, plus hud.score and q.hunt, which only the deleted file
  // supplied, make ten.
  EXPECT_EQ(take_errors().size(), 10u);
}

// Opens the project through its manifest, for tests that run the whole project load or a hot
// reload where StoryLoaders calls single loaders.
class StoryReload : public ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    // The manifest and the scene have to be on disk before open_project reads the folder.
    write("game.json", "{}");
    write("scenes/main.json", "{}");
    game.emplace(std::move(*open_project(project)));
  }
  std::vector<std::string> reload(ChangeKind kind) {
    // The log is emptied first, so the result holds only this reload's messages. Standard output
    // is captured and thrown away to keep the reload's own lines out of the test's output.
    game->script_host.error_log.clear();
    ::testing::internal::CaptureStdout();
    game->hot_reload(world.engine, world.exchange, Change{kind});
    (void)::testing::internal::GetCapturedStdout();
    return std::exchange(game->script_host.error_log, {});
  }
  testing::World world;
  std::optional<Game> game;
};

TEST_F(StoryReload, TheProjectLoadRunsTheLoadersAndTheKeyCheck) {
  write("lang/en.json", R"({"q": {"hunt": "Hunt"}})");
  write("quests/wolves.json", kWolves);
  write("dialogue/ann.json", kAnn);
  // A field of type "text" holds a key without the "@". This one is in lang/en.json, so it brings
  // no message, provided that the project load reads the languages before the tables.
  write("data/items.json", R"({"fields": {"name": "text"}, "rows": {"a": {"name": "q.hunt"}}})");
  game->load_project(world.engine, world.exchange);
  EXPECT_EQ(game->script_host.error_log,
            (std::vector<std::string>{"quests/wolves.json: title: key \"q.wolves\" is not in lang/en.json",
                                      "quests/wolves.json: stage \"hunt\", objective \"kill\": key \"q.kill\" is not "
                                      "in lang/en.json"}));
  EXPECT_EQ(world.engine.tables.size(), 1u);
  auto state = game->script_host.state->read();
  EXPECT_EQ(state->story.dialogues.size(), 1u);
  EXPECT_EQ(state->quests.definitions.size(), 1u);
}

TEST_F(StoryReload, EachKindRunsItsLoaderAndWhatDependsOnIt) {
  // The project has no story files yet. Each step below adds one file and reloads just its kind,
  // and the messages of one step carry over into the next.
  game->load_project(world.engine, world.exchange);
  game->script_host.error_log.clear();

  // Dialogue and quests: their loader, then the key check.
  write("dialogue/ann.json", R"({"start": "a", "nodes": {"a": {"text": "@greet"}}})");
  EXPECT_EQ(reload(ChangeKind::Dialogue),
            std::vector<std::string>{"dialogue/ann.json: node \"a\": key \"greet\" is not in lang/en.json"});
  write("quests/q.json", R"({"title": "@q", "start": "a", "stages": {"a": {}}})");
  // The key check goes through all kinds again, so the dialogue's missing "greet" is reported once
  // more, before the quests. Only the last message belongs to the new file.
  EXPECT_EQ(reload(ChangeKind::QuestDefinitions).back(), "quests/q.json: title: key \"q\" is not in lang/en.json");

  // Data tables, and again after the models, sounds and translations they name.
  write("data/t.json", R"({"fields": {"k": "text", "m": "model", "s": "sound"}, "rows": {"r": {"m": "box", "s": "hit", "k": "greet"}}})");
  // The messages follow the declared fields k, m, s and not the row's own order m, s, k. The
  // dialogue's and the quest's missing keys are absent here, so a table reload does not run their
  // check.
  EXPECT_EQ(reload(ChangeKind::DataTables),
            (std::vector<std::string>{"data/t.json: row \"r\", field \"k\": key \"greet\" is not in lang/en.json",
                                      "data/t.json: row \"r\", field \"m\": model \"box\" is not loaded",
                                      "data/t.json: row \"r\", field \"s\": sound \"hit\" is not loaded"}));
  write("models/box.json", R"({"parts": [{"shape": "cube"}]})");
  // Loading the model takes away exactly its own message, which shows that the tables were checked
  // again without a change to their file. The sound does the same below.
  EXPECT_EQ(reload(ChangeKind::Models),
            (std::vector<std::string>{"data/t.json: row \"r\", field \"k\": key \"greet\" is not in lang/en.json",
                                      "data/t.json: row \"r\", field \"s\": sound \"hit\" is not loaded"}));
  write("sounds/hit.json", R"({"wave": "triangle", "freq": 660, "duration": 0.12, "volume": 0.5})");
  EXPECT_EQ(reload(ChangeKind::Sounds),
            std::vector<std::string>{"data/t.json: row \"r\", field \"k\": key \"greet\" is not in lang/en.json"});
  write("lang/en.json", R"({"greet": "Hi", "q": "Quest"})");
  // The new file has both "greet" and "q", which settles the table, the dialogue and the quest at
  // once.
  EXPECT_TRUE(reload(ChangeKind::Translations).empty());
  // The table was loaded again several times and each load replaced it, so there is still one.
  EXPECT_EQ(world.engine.tables.size(), 1u);

  // A screen's new key is reported with the screens' reload.
  write("ui/hud.json", R"({"panels": [{"type": "panel", "children": [{"type": "text", "text": "@hud.x"}]}]})");
  EXPECT_EQ(reload(ChangeKind::Screens), std::vector<std::string>{"ui/hud.json: key \"hud.x\" is not in lang/en.json"});
}

TEST_F(StoryReload, TheCheckReportCountsDialoguesAndQuests) {
  write("lang/en.json", R"({"a": "A", "b": "B"})");
  write("lang/de.json", R"({"a": "A"})");
  write("dialogue/ann.json", kAnn);
  write("quests/wolves.json", kWolves);
  write("quests/herbs.json", R"({"title": "Herbs", "start": "pick", "stages": {"pick": {}}})");
  // The check works from the folder alone and does not use the fixture's own Game.
  Result<CheckReport> report = check_game(project, 1);
  ASSERT_TRUE(report) << report.error().message;
  // German lacks "b", the one key reported as missing. The leading line break makes sure that the
  // counts start a line of their own.
  EXPECT_NE(report->text.find("\n2 languages, 1 dialogues, 2 quests\n"
                              "lang de: 1 keys missing from the default language: b\n"),
            std::string::npos)
      << report->text;
  // The report is searched for this one message, since other keys of the quest, such as q.hunt,
  // are missing from this English file as well.
  EXPECT_NE(std::find(report->errors.begin(), report->errors.end(),
                      "quests/wolves.json: title: key \"q.wolves\" is not in lang/en.json"),
            report->errors.end());
}

}  // namespace
}  // namespace hv::play

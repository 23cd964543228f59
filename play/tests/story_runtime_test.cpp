// Quests, dialogues, display texts and inventories in a running game:
// scripts, the lang, dialogue, quest and inventory commands and the
// dialogue screen's clicks all drive the one state in the script state,
// each seeing what the others changed.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "json/text/reader.h"
#include "json/text/writer.h"
#include "play/commands/story_commands.h"
#include "play/script/code_tools.h"
#include "play/tests/loaded_game_fixture.h"

namespace hv::play {
namespace {

using ::testing::HasSubstr;

// Every test writes quests, dialogues, items and languages into a project, loads them once in
// SetUp and then changes the story from two or three sides. eval() runs script code with the world
// lent, quest(), inventory() and dialogue() call the command functions directly, and tick() lets
// the game take clicks and publish events. Each of them gives its result as JSON text or as
// "error: " and a message, so the sides can be compared as strings. Quest and inventory events
// appear only after a tick, whereas states, counts and dialogue lines change at once.
constexpr std::string_view kWolvesFile = R"({ "title": "@q.wolves", "start": "hunt", "stages": {
  "hunt": { "text": "@q.hunt", "objectives": { "kill": { "text": "@q.kill", "count": 3 } }, "next": "report" },
  "report": { "text": "Tell Ann.", "objectives": { "talk": { "text": "Talk to Ann" },
                                                   "bring": { "text": "Bring {item}", "count": 2 } } } } })";

// Choices 0 and 2 are shown, 1 is hidden; "odd" asks a number of its if.
constexpr std::string_view kTalkFile = R"js({"start": "hi", "nodes": {
  "hi": {"speaker": "@npc.ann", "text": "Hello {player.name}", "do": "quest_start('intro')",
         "choices": [{"text": "Bye", "next": "end"},
                     {"text": "Secret", "next": "secret", "if": "quest_state('wolves') == 'done'"},
                     {"text": "Help", "next": "help", "do": "quest_start('wolves')"},
                     {"text": "Leave", "next": "bye", "do": "dialogue_end()"}]},
  "secret": {"text": "Psst.", "next": "odd"},
  "help": {"text": "Thanks.", "next": "bye"},
  "bye": {"text": "Bye then.", "do": "if quest_state('intro') == 'done' then error('node failed') end"},
  "odd": {"text": "?", "choices": [{"text": "x", "next": "end", "if": "1"}]}}})js";

// Arrows have a stack size and no weight, rocks a weight and no stack size, so slot counts are
// tested with the one and weight limits with the other.
constexpr std::string_view kItemsFile = R"({"fields": {"stack": {"type": "int", "optional": true},
  "weight": {"type": "number", "optional": true}}, "rows": {
  "rock": {"weight": 2.5}, "arrow": {"stack": 4}}})";

// The project is written and loaded anew for each test, so no quest, container or language choice
// carries over.
class StoryRuntime : public testing::LoadedGameTest {
 protected:
  // The files must be written before load_project reads them. The French file holds a single key
  // on purpose, which leaves the others to be reported as missing and to fall back to English.
  void SetUp() override {
    LoadedGameTest::SetUp();
    write("lang/en.json", R"({"q": {"wolves": "Wolves", "hunt": "Hunt wolves", "kill": "Kill {n} wolves"},
                              "npc": {"ann": "Ann"}})");
    write("lang/fr.json", R"({"q": {"wolves": "Loups"}})");
    write("quests/wolves.json", kWolvesFile);
    write("quests/intro.json", R"({"title": "Intro", "start": "a", "stages": {"a": {}}})");
    write("dialogue/talk.json", kTalkFile);
    write("data/items.json", kItemsFile);
    game->load_project(world.engine, world.exchange);
    // Throws away whatever was logged while loading, so a test that expects an empty log sees only
    // its own errors.
    errors();
  }

  // A script expression or statements, with the world lent as in a tick.
  std::string eval(std::string_view code) {
    Result<json::Value> r = eval_with_world(game->script_host, world.engine, code);
    // Results are JSON, so a text comes back with its quotes, as "active" in quotes, and code that
    // returns nothing gives null.
    return r ? json::to_text(*r) : "error: " + r.error().message;
  }
  json::Value ok(Result<json::Value> r) {
    EXPECT_TRUE(r) << r.error().message;
    return r ? std::move(*r) : json::Value();
  }
  static json::Value args(std::string_view text) {
    auto v = json::parse(text);
    EXPECT_TRUE(v) << text;
    return v ? std::move(*v) : json::Value();
  }
  // The command function is called without the routing in between, so its errors come without the
  // name prefix that the script functions put before theirs.
  std::string quest(std::string_view a) {
    auto r = run_quest_command(*game, world.engine, args(a));
    return r ? json::to_text(*r) : "error: " + r.error().message;
  }
  std::string inventory(std::string_view a) {
    auto r = run_inventory_command(*game, args(a));
    return r ? json::to_text(*r) : "error: " + r.error().message;
  }
  std::string dialogue(std::string_view a) {
    auto r = run_dialogue_command(*game, world.engine, args(a));
    return r ? json::to_text(*r) : "error: " + r.error().message;
  }
  // One step of the game. The tick number rises before the game runs, and input and screen events
  // are cleared after it, so a queued click is seen by one tick only.
  void tick() {
    ++world.engine.tick;
    game->tick(world.engine, world.exchange);
    world.engine.input.end_tick();
    world.engine.ui.events.clear();
  }
  // Hands over the log and leaves it empty, so each call returns just the errors since the one
  // before.
  std::vector<std::string> errors() { return std::exchange(game->script_host.error_log, {}); }
  // A path that does not exist gives "none", which keeps it apart from a value that is null.
  std::string ui_value(std::string_view path) {
    const json::Value* v = engine::json_get_path(world.engine.ui.values, path);
    return v ? json::to_text(*v) : "none";
  }
  bool screen_open() { return world.engine.ui.is_open("dialogue"); }
};

TEST_F(StoryRuntime, ScriptsAndTheQuestCommandShareOneLog) {
  EXPECT_EQ(eval("return quest_start('wolves')"), "true");
  // Starting a quest that is already running changes nothing and says so with false.
  EXPECT_EQ(eval("return quest_start('wolves')"), "false");
  // The command sees the script's start and moves the quest on.
  EXPECT_THAT(quest(R"({"progress": {"quest": "wolves", "objective": "kill", "amount": 2}})"),
              HasSubstr(R"({"counts":{"kill":2},"quest":"wolves")"));
  EXPECT_EQ(eval("return quest_count('wolves', 'kill')"), "2");
  // Events are the last tick's: none yet, then both, the same for every call in the tick.
  EXPECT_EQ(eval("return #quest_events()"), "0");
  // Moves the events gathered since the last tick to where scripts and the command read them.
  tick();
  // quest_events() does not use the events up: it is called twice in this line, and the command
  // below still finds the first of them.
  EXPECT_EQ(eval("return quest_events()[1].kind .. ' ' .. quest_events()[1].stage"), R"("started hunt")");
  EXPECT_THAT(quest("{}"), HasSubstr(R"("events":[{"kind":"started","quest":"wolves","stage":"hunt"}])"));
  bool logged = false;
  // The same start must also reach the engine's event log, which holds records of several kinds,
  // hence the test for a QuestEvent.
  for (const engine::EventRecord& r : world.engine.event_log.ring)
    if (const auto* e = std::get_if<engine::QuestEvent>(&r.event))
      logged = logged || (*e == engine::QuestEvent{"wolves", "started", "hunt"});
  EXPECT_TRUE(logged);
  tick();
  // A tick in which nothing happened publishes an empty list, so the events of the tick before do
  // not linger.
  EXPECT_EQ(eval("return #quest_events()"), "0");

  // Amounts: missing or fractional count as 1, negatives are kept.
  quest(R"({"progress": {"quest": "wolves", "objective": "kill", "amount": 2.5}})");
  // The amount of 2.5 counts as 1, and 2 + 1 reaches the 3 wolves needed, so the quest goes on to
  // the stage named by "next".
  EXPECT_EQ(eval("return quest_stage('wolves')"), R"("report")");
  // The stage's objectives in id order, each with its needed count.
  EXPECT_EQ(eval("local o = quest_info('wolves').objectives return o[1].id .. o[1].needed .. o[2].id .. o[2].needed"),
            R"("bring2talk1")");
  // No amount is given, so the count goes up by 1, from 0 to 1.
  EXPECT_THAT(quest(R"({"progress": {"quest": "wolves", "objective": "bring"}})"), HasSubstr(R"("counts":{"bring":1})"));
  // 1 - 2 would be -1; the count is held at 0.
  EXPECT_THAT(quest(R"({"progress": {"quest": "wolves", "objective": "bring", "amount": -2}})"),
              HasSubstr(R"("counts":{"bring":0})"));
  // Only running quests are listed: intro was never started and is absent, and wolves itself is
  // gone from the list once complete.
  EXPECT_EQ(eval("return quests()"), R"(["wolves"])");
  // A done quest shows no stage and no objectives, whatever stage it ended in.
  EXPECT_EQ(eval("quest_complete('wolves') local i = quest_info('wolves') return i.stage .. #i.objectives .. i.text"),
            R"("0")");
  EXPECT_EQ(eval("return #quests()"), "0");
}

TEST_F(StoryRuntime, QuestTextsAndErrors) {
  struct Case {
    const char* code;
    const char* out;
  };
  // The objectives named in the third message come from both stages of the quest, so an objective
  // is looked up in the whole quest and not just in its current stage.
  const Case cases[] = {
      {"return quest_start('nope')", "quest_start: no quest \"nope\"; quests: intro, wolves"},
      {"return quest_set_stage('wolves', 'x')", "quest_set_stage: quest \"wolves\" has no stage \"x\"; stages: hunt, report"},
      {"return quest_progress('wolves', 'fish', 1)",
       "quest_progress: quest \"wolves\" has no objective \"fish\"; objectives: bring, kill, talk"},
      {"return quest_info('nope')", "quest_info: no quest \"nope\"; quests: intro, wolves"},
  };
  for (const Case& c : cases) EXPECT_THAT(eval(c.code), HasSubstr(c.out)) << c.code;
  // Progress on a known quest that is not running is no error; it answers 0 and leaves the quest
  // as it was.
  EXPECT_EQ(eval("return quest_progress('wolves', 'kill', 1)"), "0");
  EXPECT_EQ(eval("return quest_state('intro')"), R"("inactive")");

  // Kill is now at 1 of 3, below the needed count, so the hunt stage and its objective are still
  // there to be read. The placeholder {n} has no value yet and becomes empty, which leaves two
  // spaces in "Kill  wolves".
  ASSERT_EQ(eval("quest_start('wolves'); quest_progress('wolves', 'kill', 1)"), "null");
  EXPECT_EQ(eval("local i = quest_info('wolves') return i.title .. '|' .. i.text .. '|' .. i.objectives[1].text "
                 ".. '|' .. i.objectives[1].count .. '/' .. i.objectives[1].needed"),
            R"("Wolves|Hunt wolves|Kill  wolves|1/3")");
  // The screens' values fill placeholders after translation.
  ASSERT_TRUE(world.engine.ui.set_path("n", json::Value(3)));
  // The text is filled each time it is read, so the new value shows without any change to the
  // quest.
  EXPECT_EQ(eval("return quest_info('wolves').objectives[1].text"), R"("Kill 3 wolves")");
  // A quest never started: no stage, no text, no objectives, title as written.
  EXPECT_EQ(json::to_text(*run_quest_command(*game, world.engine, args("{}"))->find("log")->items().begin()),
            R"({"objectives":[],"quest":"intro","stage":"","state":"inactive","text":"","title":"Intro"})");
}

TEST_F(StoryRuntime, QuestCommandStepsInOrderKeepingEarlierOnes) {
  struct Case {
    const char* args;
    const char* error;
  };
  // The second row starts intro and then fails in its progress part; the check after the loop
  // relies on that start. A null counts as given and of the wrong type, not as left out.
  const Case cases[] = {
      {R"({"start": 3})", "\"start\" is a quest name"},
      {R"({"start": "intro", "progress": {"objective": "kill"}})", "give \"quest\""},
      {R"({"progress": 5})", "give \"quest\""},
      {R"({"set_stage": {"quest": "wolves"}})", "give \"stage\""},
      {R"({"complete": null})", "\"complete\" is a quest name"},
      {R"({"fail": "nope"})", "no quest \"nope\"; quests: intro, wolves"},
  };
  for (const Case& c : cases) EXPECT_EQ(quest(c.args), std::string("error: ") + c.error) << c.args;
  // The start before the failing progress stayed.
  EXPECT_EQ(eval("return quest_state('intro')"), R"("active")");
  // complete runs before fail.
  quest(R"({"complete": "wolves", "fail": "wolves"})");
  // wolves was not started in this test, so both steps take it from inactive, and the later one
  // decides the state.
  EXPECT_EQ(eval("return quest_state('wolves')"), R"("failed")");
}

TEST_F(StoryRuntime, InventoryFromScriptsAndTheCommand) {
  // The answer is the number added. Ten arrows in stacks of 4 fill three slots: 4, 4 and 2.
  EXPECT_EQ(eval("return inventory_add('bag', 'arrow', 10)"), "10");
  EXPECT_THAT(inventory(R"({"container": "bag"})"), HasSubstr(R"("used":3)"));
  // Taking 5 from 10 leaves 5, which the lines below find as a stack of 4 and a stack of 1.
  EXPECT_EQ(inventory(R"({"remove": {"container": "bag", "item": "arrow", "count": 5}})").find(R"("done":{"removed":5})") !=
                std::string::npos,
            true);
  EXPECT_EQ(eval("return inventory_count('bag', 'arrow')"), "5");
  // Slot numbers count from 0 while the script's list counts from 1, so s[1] is slot 0.
  EXPECT_EQ(eval("local s = inventory_items('bag') return s[1].slot .. ' ' .. s[1].count .. ' ' .. s[2].count"),
            R"("0 4 1")");
  // Events appear at the next tick, the same for every call within it.
  EXPECT_EQ(eval("return #inventory_events()"), "0");
  tick();
  // The two events are the add of 10 and the removal of 5; one came from a script and one from the
  // command, and both end up in the same list.
  EXPECT_EQ(eval("return #inventory_events() .. ' ' .. #inventory_events()"), R"("2 2")");
  EXPECT_THAT(inventory("{}"), HasSubstr(R"("events":[{"container":"bag","count":10,"item":"arrow","kind":"added"})"));

  struct Case {
    const char* code;
    const char* out;
  };
  // The rows build on each other, and inventories() near the end finds the sack made before it. In
  // the sack, 10 / 2.5 = 4 rocks fit, so 4 of the 9 are added and the answer is 4. Asking about
  // "nowhere" does not create it. Items in messages keep the order of the file, rock before arrow,
  // unlike quest names, which are sorted.
  const Case cases[] = {
      {"return inventory_add('bag', 'arrow', -1)", "inventory_add: count is -1; it must be 0 or more"},
      {"return inventory_move('a', 'b', 'arrow', 4294967296)", "inventory_move: count is 4294967296; it must be 0 or more"},
      {"return inventory_add('bag', 'gem', 1)", "inventory_add: no item gem in data/items.json; items: rock, arrow"},
      {"return inventory_limits('bag', 70000, 0)", "inventory_limits: slots is 70000; it must be 1 to 65536"},
      {"return inventory_limits('bag', -1, 0)", "inventory_limits: slots and weight are 0 (no limit) or more"},
      {"return inventory_has('nowhere', 'arrow', 0)", "true"},
      {"return inventory_has('bag', 'arrow', 6)", "false"},
      {"inventory_limits('sack', 0, 10) return inventory_add('sack', 'rock', 9)", "4"},
      {"local i = inventory_info('bag') return tostring(i.slots) .. ' ' .. i.used", "\"nil 2\""},
      {"return inventories()", R"(["bag","sack"])"},
      {"return inventory_delete('nowhere')", "false"},
  };
  for (const Case& c : cases) EXPECT_THAT(eval(c.code), HasSubstr(c.out)) << c.code;
}

TEST_F(StoryRuntime, InventoryCommandArgumentsAndPartialEffects) {
  struct Case {
    const char* args;
    const char* error;
  };
  // 4294967296 is 2^32, one more than 32 bits without a sign can hold; it is refused and not
  // wrapped to 0. A fraction such as 1.5 is refused as well, whereas a quest's fractional amount
  // counts as 1.
  const Case cases[] = {
      {R"({"add": {"item": "arrow"}})", "give \"container\" as text"},
      {R"({"add": {"container": "bag", "item": "arrow", "count": -1}})", "\"count\" is -1; it must be a whole number of 0 or more"},
      {R"({"add": {"container": "bag", "item": "arrow", "count": 1.5}})", "\"count\" is 1.5; it must be a whole number of 0 or more"},
      {R"({"add": {"container": "bag", "item": "arrow", "count": 4294967296}})",
       "\"count\" is 4294967296; it must be a whole number of 0 or more"},
      {R"({"limits": {"container": "bag", "slots": 2.5}})", "\"slots\" is a whole number, 0 for no limit"},
      {R"({"limits": {"container": "bag", "weight": "x"}})", "\"weight\" is a number, 0 for no limit"},
      {R"({"limits": {"container": "bag", "weight": -1}})", "slots and weight are 0 (no limit) or more"},
      {R"({"clear": 5})", "\"clear\" is a container name"},
      {R"({"move": {"from": "a", "item": "arrow"}})", "give \"to\" as text"},
      // The add stays although the remove fails.
      {R"({"add": {"container": "kept", "item": "arrow"}, "remove": {"container": "kept", "item": "gem"}})",
       "no item gem in data/items.json; items: rock, arrow"},
  };
  for (const Case& c : cases) EXPECT_EQ(inventory(c.args), std::string("error: ") + c.error) << c.args;
  // The add gave no count, which means 1, and the failed removal after it did not undo it.
  EXPECT_EQ(eval("return inventory_count('kept', 'arrow')"), "1");
  // A container that does not exist is shown as an empty one with no limits, and deleting it
  // answers false instead of failing.
  EXPECT_EQ(inventory(R"({"delete": "nowhere", "container": "nowhere"})"),
            R"({"container":"nowhere","done":{"deleted":false},"events":[],"items":[],"slots":null,"used":0,"weight":0.0,"weight_limit":null})");
  // The one arrow takes a slot but has no weight in the items file, hence "used" 1 beside "weight"
  // 0.0.
  EXPECT_THAT(inventory(R"({"limits": {"container": "kept", "slots": 3, "weight": 7.5}, "container": "kept"})"),
              HasSubstr(R"("slots":3,"used":1,"weight":0.0,"weight_limit":7.5)"));
}

TEST_F(StoryRuntime, DialogueLinesChoicesAndTheScreen) {
  // Set before the dialogue starts, as the line's {player.name} is filled from the screen values
  // when the line is shown.
  ASSERT_TRUE(world.engine.ui.set_path("player.name", json::Value("Kim")));
  EXPECT_EQ(eval("dialogue_start('talk') return dialogue_active()"), "true");
  // The node's do ran; the screen shows the line with choices 0 and 2.
  EXPECT_EQ(eval("return quest_state('intro')"), R"("active")");
  EXPECT_TRUE(screen_open());
  EXPECT_EQ(ui_value("dialogue.speaker"), R"("Ann")");
  EXPECT_EQ(ui_value("dialogue.text"), R"("Hello Kim")");
  // Each entry keeps its index from the file, so the third shown choice has index 3. Choice 1 is
  // left out because its "if" asks for wolves to be done.
  EXPECT_EQ(ui_value("dialogue.choices"), R"([{"index":0,"text":"Bye"},{"index":2,"text":"Help"},{"index":3,"text":"Leave"}])");
  struct Case {
    const char* code;
    const char* out;
  };
  // None of the refused calls moves the dialogue: the last row still reads the first node's
  // choices, even after a start with an unknown name. Its choices[2] is the second shown choice,
  // whose index happens to be 2.
  const Case cases[] = {
      {"dialogue_choose(1)", "dialogue_choose: choice 1 is not available; choices that are: 0, 2, 3"},
      {"dialogue_next()", "dialogue_next: this node has choices; use dialogue_choose(index)"},
      {"dialogue_choose(-1)", "dialogue_choose: index is below 0"},
      {"dialogue_start('nope')", "dialogue_start: no dialogue \"nope\"; dialogues that exist: talk"},
      {"return dialogue_line().choices[2].index", "2"},
  };
  for (const Case& c : cases) EXPECT_THAT(eval(c.code), HasSubstr(c.out)) << c.code;
  // A choice's do runs before its next: the quest starts, the dialogue moves on.
  EXPECT_EQ(eval("dialogue_choose(2) return quest_state('wolves')"), R"("active")");
  EXPECT_EQ(ui_value("dialogue.text"), R"("Thanks.")");
  // The node "help" has no choices, so the list is emptied and the first node's choices do not
  // stay on the screen.
  EXPECT_EQ(ui_value("dialogue.choices"), "[]");
  // A node do that fails: the position moves, the screen keeps the last line.
  EXPECT_THAT(eval("quest_complete('intro') dialogue_next()"),
              HasSubstr("dialogue_next: dialogue \"talk\" node \"bye\": do: [string \"dialogue\"]:1: node failed"));
  // The screen is filled only after the node's "do" has succeeded, while the position is set
  // before it; that is why this value and dialogue_line() below differ.
  EXPECT_EQ(ui_value("dialogue.text"), R"("Thanks.")");
  EXPECT_EQ(eval("return dialogue_line().text"), R"("Bye then.")");
  // Continue at a node without next ends it and closes the screen.
  EXPECT_EQ(eval("dialogue_next() return dialogue_active()"), "false");
  EXPECT_FALSE(screen_open());
  EXPECT_EQ(eval("return dialogue_line()"), "null");
  EXPECT_THAT(eval("dialogue_next()"), HasSubstr("dialogue_next: no dialogue is active"));
  // A choice whose do ends the dialogue: its next node never runs.
  EXPECT_EQ(eval("dialogue_start('talk') dialogue_choose(3) return dialogue_active()"), "false");
  // The failures above went back to the calling script as errors, and none of them was also put
  // into the log.
  EXPECT_TRUE(errors().empty());
}

TEST_F(StoryRuntime, AnIfThatGivesNoBooleanFailsTheLine) {
  // Puts the dialogue straight onto the node, because the way there leads through the hidden
  // choice and that needs wolves to be done.
  game->script_host.state->write()->story.active = DialoguePosition{"talk", "odd"};
  // An "if" must give true or false; the number 1 would count as true in Lua but is refused here.
  EXPECT_THAT(eval("return dialogue_line()"),
              HasSubstr("dialogue_line: dialogue \"talk\" node \"odd\": choice 0: if gave number, not true or false"));
  EXPECT_THAT(dialogue("{}"), HasSubstr("error: dialogue \"talk\" node \"odd\": choice 0: if gave number"));
  // A hook that loops for ever ends on its own budget.
  write("dialogue/loop.json", R"({"start": "a", "nodes": {"a": {"text": "", "do": "while true do end"}}})");
  // Only the dialogues are read again, enough to make the new file known without loading the whole
  // project.
  game->load_dialogues(world.engine);
  EXPECT_THAT(eval("dialogue_start('loop')"), HasSubstr("dialogue_start: dialogue \"loop\" node \"a\": do: [string \"dialogue\"]:1: too many operations"));
}

TEST_F(StoryRuntime, StartingAtTheEndAndReloadingWhileRunning) {
  // "end" is a valid start even with no nodes at all, since it is the mark for the end and not a
  // node's name.
  write("dialogue/none.json", R"({"start": "end", "nodes": {}})");
  game->load_dialogues(world.engine);
  ASSERT_EQ(eval("dialogue_start('talk')"), "null");
  ASSERT_TRUE(screen_open());
  // A dialogue that starts at its end replaces the running one and closes the screen.
  EXPECT_EQ(eval("dialogue_start('none') return dialogue_active()"), "false");
  EXPECT_FALSE(screen_open());
  // A reload that keeps the node keeps the position; the next line has the new text.
  ASSERT_EQ(eval("dialogue_start('talk') dialogue_choose(2)"), "null");
  std::string changed(kTalkFile);
  // The search text must occur in the file: replace() throws when find() gives npos.
  changed.replace(changed.find("Thanks."), 7, "Cheers.");
  write("dialogue/talk.json", changed);
  game->load_dialogues(world.engine);
  // The running dialogue stores names and not texts, so the line is looked up in the newly loaded
  // file.
  EXPECT_EQ(eval("return dialogue_line().text"), R"("Cheers.")");
  EXPECT_TRUE(screen_open());
  EXPECT_TRUE(errors().empty());
}

TEST_F(StoryRuntime, TheDialogueCommandAndTheScreensClicks) {
  EXPECT_EQ(dialogue(R"({"choose": -1})"), "error: \"choose\" is a choice index");
  // The index must be written as a whole number; 1.0 is refused even though its value is whole.
  EXPECT_EQ(dialogue(R"({"choose": 1.0})"), "error: \"choose\" is a choice index");
  EXPECT_EQ(dialogue(R"({"start": 4})"), "error: \"start\" is a dialogue name");
  // The refused commands above started nothing.
  EXPECT_FALSE(screen_open());
  // One command carries out both steps, the start first, so the choice is made in the dialogue it
  // has just started.
  const json::Value started = args(dialogue(R"({"start": "talk", "choose": 2})"));
  EXPECT_EQ(json::to_text(*started.find("node")), R"("help")");
  EXPECT_EQ(json::to_text(*started.find("dialogues")), R"(["talk"])");
  // "help" names no speaker, and the line gives that as an empty text, not as a null or a missing
  // key.
  EXPECT_EQ(json::to_text(*started.find("line")), R"({"choices":[],"speaker":"","text":"Thanks."})");
  EXPECT_TRUE(screen_open());
  // next: false still continues; start and end together end.
  EXPECT_EQ(json::to_text(*args(dialogue(R"({"next": false})")).find("node")), R"("bye")");
  // A failed step keeps the ones before it.
  EXPECT_EQ(dialogue(R"({"start": "talk", "choose": 1})"),
            "error: choice 1 is not available; choices that are: 0, 2, 3");
  // The start was kept and its first line is shown. player.name is not set in this test, so the
  // placeholder becomes empty.
  EXPECT_EQ(eval("return dialogue_line().text"), R"("Hello ")");
  EXPECT_EQ(json::to_text(*args(dialogue(R"({"start": "talk", "end": true})")).find("active")), "false");
  EXPECT_FALSE(screen_open());

  // Clicks on the screen drive the dialogue, one tick at a time.
  ASSERT_EQ(eval("dialogue_start('talk')"), "null");
  // The click carries the position in the shown list, 1, and the game takes the index stored in
  // that item, 2. Using the position itself would pick the hidden choice.
  ASSERT_TRUE(world.engine.ui.queue_click("dialogue", "choice", 1));  // the second item: choice 2
  tick();
  EXPECT_EQ(eval("return dialogue_line().text"), R"("Thanks.")");
  // The button stands outside any list, so the click has no item number.
  ASSERT_TRUE(world.engine.ui.queue_click("dialogue", "next", std::nullopt));
  tick();
  EXPECT_EQ(eval("return dialogue_line().text"), R"("Bye then.")");
  // A choice click whose list item has no whole index is ignored.
  ASSERT_TRUE(world.engine.ui.set_path("dialogue.choices", args(R"([{"index": 1.5}])")));
  ASSERT_TRUE(world.engine.ui.queue_click("dialogue", "choice", 0));
  tick();
  EXPECT_EQ(eval("return dialogue_line().text"), R"("Bye then.")");
  EXPECT_TRUE(errors().empty());
}

TEST_F(StoryRuntime, TranslationsReportedOnceAndLanguageSwitches) {
  EXPECT_EQ(eval("return tr('@q.wolves') .. tr('q.wolves')"), R"("WolvesWolves")");
  // A key without a translation comes back as its own text, with the leading @ taken off.
  EXPECT_EQ(eval("return tr('nokey') .. tr('@nokey')"), R"("nokeynokey")");
  // Missing keys are held back and reach the log only with this call, so it must come before
  // errors().
  game->script_host.flush_pending_errors();
  EXPECT_EQ(errors(), (std::vector<std::string>{"no translation for key \"nokey\" in language \"en\""}));
  // lang set switches scripts and screens at once.
  const std::string lang = json::to_text(*run_lang_command(world.engine, args(R"({"set": "fr"})")));
  EXPECT_THAT(lang, HasSubstr(R"("current":"fr")"));
  // Missing are the keys that the English file has and the French one lacks, in sorted order.
  EXPECT_THAT(lang, HasSubstr(R"({"code":"fr","missing":["npc.ann","q.hunt","q.kill"]})"));
  EXPECT_EQ(world.engine.ui.language.current, "fr");
  // Each key is tried in the current language, then in English, and is then given back as it is:
  // Loups is French, Hunt wolves the English text, and other is in neither.
  EXPECT_EQ(eval("return language() .. tr('q.wolves') .. tr('q.hunt') .. tr('other')"), R"("frLoupsHunt wolvesother")");
  game->script_host.flush_pending_errors();
  // q.hunt was found in English and is not reported; only a key that both languages lack is.
  EXPECT_EQ(errors(), (std::vector<std::string>{"no translation for key \"other\" in languages \"fr\" and \"en\""}));
  EXPECT_EQ(run_lang_command(world.engine, args(R"({"set": "de"})")).error().message,
            "no language \"de\"; languages: en, fr");
  // A null is a given value of the wrong type, not a request that leaves the language alone.
  EXPECT_EQ(run_lang_command(world.engine, args(R"({"set": null})")).error().message, "\"set\" is a language code");
  EXPECT_EQ(eval("set_language('en') return language()"), R"("en")");
  // A switch made by a script reaches the screens too, just as the command's switch reached the
  // scripts.
  EXPECT_EQ(world.engine.ui.language.current, "en");
  EXPECT_THAT(eval("set_language('de')"), HasSubstr("set_language: no language \"de\"; languages: en, fr"));
  EXPECT_EQ(eval("return languages()"), R"(["en","fr"])");
}

// Here a placeholder without a value stays as written, braces included, whereas quest and dialogue
// texts drop it.
TEST_F(StoryRuntime, TrFillsNamedAndNumberedPlaceholders) {
  struct Case {
    const char* code;
    const char* out;
  };
  // Filled text is not searched again: {a{b}} becomes {ax} and stops there, and a value of '{v}'
  // stays as it is. Spaces inside the braces are ignored, false is a value like others, and {1}
  // takes the first item of the list. The values must be the second argument; with 5 there, the
  // table after it is not used.
  const Case cases[] = {
      {"return tr('{a{b}}', {b = 'x'})", R"("{ax}")"},
      {"return tr('{1} and {2}', {'one', 2})", R"("one and 2")"},
      {"return tr('{ name } {missing} } {', {name = false})", R"("false {missing} } {")"},
      {"return tr('{v}', {v = '{v}'})", R"("{v}")"},
      {"return tr('{1}', 5, {1})", R"("{1}")"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.code), c.out) << c.code;
}

}  // namespace
}  // namespace hv::play

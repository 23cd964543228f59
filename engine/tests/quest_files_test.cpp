// The quest and dialogue file readers, the quest log's reload rule and the
// item rules of inventories.

#include <gtest/gtest.h>

#include "engine/quests/dialogue_def.h"
#include "engine/quests/inventory.h"
#include "engine/quests/quest_def.h"
#include "engine/quests/quest_log.h"

namespace hv::engine {
namespace {

constexpr const char* kWolves = R"({ "title": "@q.wolves", "start": "hunt", "stages": {
  "hunt": { "text": "@q.hunt", "objectives": { "kill": { "text": "@q.kill", "count": 3 } }, "next": "report" },
  "report": { "text": "Tell Ann.", "objectives": { "talk": { "text": "Talk to Ann" } } } } })";

TEST(QuestFile, TheExampleReads) {
  auto def = read_quest_defs("quests/wolves.json", kWolves);
  ASSERT_TRUE(def) << def.error().text();
  EXPECT_EQ(def->title, "@q.wolves");
  EXPECT_EQ(def->stages.at("hunt").objectives.at("kill").count, 3u);
  EXPECT_EQ(def->stages.at("hunt").next, "report");
  EXPECT_FALSE(def->stages.at("report").next);
  EXPECT_EQ(def->stages.at("report").objectives.at("talk").count, 1u);
}

TEST(QuestFile, ArraysOfValuesReadAsRecords) {
  // A stage's array holds all three values; an objective's may end after its text.
  auto def = read_quest_defs("q", R"(["T", "a", {"a": [null, {"o": ["Do it"]}, "done"]}])");
  ASSERT_TRUE(def) << def.error().text();
  EXPECT_EQ(def->stages.at("a").objectives.at("o"), (QuestObjective{"Do it", 1}));
  EXPECT_EQ(def->stages.at("a").next, "done");
  EXPECT_FALSE(read_quest_defs("q", R"(["T", "a", {"a": [null]}])"));
}

TEST(QuestFile, ChecksAndTheirTexts) {
  struct Case {
    const char* text;
    const char* error;  // empty: reads
  };
  const Case cases[] = {
      {R"({"title": "", "start": "a", "stages": {}})", "q: \"start\" names stage \"a\", which does not exist; stages: "},
      {R"({"title": "", "start": "a", "stages": {"a": {"next": "done"}}})", ""},
      {R"({"title": "", "start": "a", "stages": {"a": {"next": "a"}}})", ""},
      {R"({"title": "", "start": "a", "stages": {"a": {"next": "Done"}}})",
       "q: stage \"a\": next \"Done\" is not a stage or \"done\"; stages: a"},
      {R"({"title": "", "start": "a", "stages": {"a": {"next": "Done"}, "Done": {}}})", ""},
      // Stages in id order, each stage's next before its objectives.
      {R"({"title": "", "start": "a", "stages": {"b": {"next": "x"}, "a": {"objectives": {"o": {"text": "", "count": 0}}}}})",
       "q: stage \"a\": objective \"o\" needs \"count\" of at least 1"},
      {R"({"title": "", "start": "a\"", "stages": {"b": {}, "a": {}}})",
       "q: \"start\" names stage \"a\\\"\", which does not exist; stages: a, b"},
      // A repeated stage id keeps the later stage.
      {R"({"title": "", "start": "a", "stages": {"a": {"next": "x"}, "a": {}}})", ""},
  };
  for (const Case& c : cases) {
    auto def = read_quest_defs("q", c.text);
    if (*c.error == '\0') {
      EXPECT_TRUE(def) << c.text << ": " << def.error().text();
      continue;
    }
    ASSERT_FALSE(def) << c.text;
    EXPECT_EQ(def.error().kind, QuestError::Kind::Invalid) << c.text;
    EXPECT_EQ(def.error().text(), c.error);
  }
}

TEST(QuestFile, ShapeErrorsAreTheReadersWithTheirPosition) {
  struct Case {
    const char* text;
    const char* starts;
  };
  const Case cases[] = {
      {R"({"title": "", "start": "a", "stages": {"a": {"objectives": {"o": {"text": "", "count": -1}}}}})",
       "q: invalid value: integer `-1`, expected u32"},
      {R"({"title": "", "start": "a", "stages": {"a": {"objectives": {"o": {"text": "", "count": 1.5}}}}})",
       "q: invalid type: floating point `1.5`"},  // the reader's own words
      {R"({"title": "", "start": "a", "stages": {"a": {"desc": ""}}})",
       "q: unknown field `desc`, expected one of `text`, `objectives`, `next`"},
      {R"({"title": "", "start": "a", "stages": {"a": {"objectives": {"o": {"count": 2}}}}})",
       "q: missing field `text`"},
      {R"({"start": "a", "stages": {}})", "q: missing field `title`"},
      {R"({"title": "", "title": "", "start": "a", "stages": {}})", "q: duplicate field `title`"},
  };
  for (const Case& c : cases) {
    auto def = read_quest_defs("q", c.text);
    ASSERT_FALSE(def) << c.text;
    EXPECT_EQ(def.error().kind, QuestError::Kind::Parse);
    EXPECT_TRUE(def.error().text().starts_with(c.starts)) << def.error().text();
    EXPECT_NE(def.error().text().find(" at line 1 column "), std::string::npos) << def.error().text();
  }
}

TEST(QuestLog, AReloadKeepsOnlyTheRunsThatStillFit) {
  const QuestDef one_stage = *read_quest_defs("q", R"({"title": "", "start": "a", "stages": {"a": {}}})");
  Quests quests;
  quests.runs = {
      {"active_gone", {QuestState::Active, "b", {{"o", 2}}}},
      {"active_kept", {QuestState::Active, "a", {{"o", 2}}}},
      {"done_no_stage", {QuestState::Done, "", {}}},
      {"done_gone", {QuestState::Done, "b", {}}},
      {"failed_kept", {QuestState::Failed, "a", {}}},
      {"inactive", {QuestState::Inactive, "zzz", {}}},
      {"no_quest", {QuestState::Inactive, "", {}}},
  };
  std::map<std::string, QuestDef> defs;
  for (const char* name : {"active_gone", "active_kept", "done_no_stage", "done_gone", "failed_kept", "inactive"})
    defs[name] = one_stage;
  EXPECT_EQ(quests.replace_definitions(defs), (std::vector<std::string>{"active_gone", "done_gone", "no_quest"}));
  EXPECT_EQ(quests.definitions.size(), 6u);
  ASSERT_EQ(quests.runs.size(), 4u);
  EXPECT_EQ(quests.runs.at("active_kept").counts.at("o"), 2u);  // kept whole
  EXPECT_TRUE(quests.runs.contains("inactive"));
}

TEST(DialogueFile, ReadsNodesChoicesAndHooksAsText) {
  auto def = read_dialogue_defs("dialogue/ann.json", R"({"start": "hi", "nodes": {
    "hi": {"speaker": "@npc.ann", "text": "Hello {player}", "choices": [
      {"text": "Bye", "next": "end"},
      {"text": "Help?", "next": "help", "if": "true", "do": "x = 1"}]},
    "help": {"speaker": null, "text": "Sure.", "next": "end", "do": "y = 2"}}})");
  ASSERT_TRUE(def) << def.error().text();
  EXPECT_EQ(def->nodes.at("hi").choices.size(), 2u);
  EXPECT_EQ(def->nodes.at("hi").choices[1].condition, "true");
  EXPECT_FALSE(def->nodes.at("help").speaker);
  EXPECT_EQ(def->nodes.at("help").action, "y = 2");
  EXPECT_EQ(list_node_names(def->nodes), "help, hi");
}

TEST(DialogueFile, ChecksInTheirOrder) {
  struct Case {
    const char* text;
    const char* error;  // empty: reads
  };
  const Case cases[] = {
      {R"({"start": "end", "nodes": {}})", ""},
      {R"({"start": "end", "nodes": {"a": {"text": ""}}})", "d: nodes nothing reaches from \"start\": a"},
      {R"({"start": "a", "nodes": {}})", "d: \"start\" names \"a\", which is not a node; nodes: "},
      {R"({"start": "a", "nodes": {"a": {"text": "", "next": "x"}, "b": {"text": "", "choices": [{"text": "", "next": "a"}], "next": "a"}, "end": {"text": ""}}})",
       "d: node \"a\": next \"x\" is not a node; nodes: a, b, end"},
      {R"({"start": "b", "nodes": {"b": {"text": "", "next": "end"}, "end": {"text": ""}}})",
       "d: \"end\" ends the dialogue and cannot be a node name"},
      {R"({"start": "a", "nodes": {"a": {"text": "", "choices": [], "next": "end"}}})", ""},
      {R"({"start": "a", "nodes": {"a": {"text": "", "choices": [{"text": "", "next": "a"}], "next": "end"}}})",
       "d: node \"a\": use \"choices\" or \"next\", not both"},
      // A choice's target is checked with the same words.
      {R"({"start": "a", "nodes": {"a": {"text": "", "choices": [{"text": "", "next": "end"}, {"text": "", "next": "q"}]}}})",
       "d: node \"a\": next \"q\" is not a node; nodes: a"},
      {R"({"start": "a", "nodes": {"a": {"text": ""}}})", ""},
      // Reached through a choice, and a cycle back, count as reached.
      {R"({"start": "a", "nodes": {"a": {"text": "", "choices": [{"text": "", "next": "b"}]}, "b": {"text": "", "next": "a"}, "c": {"text": "", "next": "b"}, "d": {"text": ""}}})",
       "d: nodes nothing reaches from \"start\": c, d"},
  };
  for (const Case& c : cases) {
    auto def = read_dialogue_defs("d", c.text);
    if (*c.error == '\0') {
      EXPECT_TRUE(def) << c.text << ": " << def.error().text();
      continue;
    }
    ASSERT_FALSE(def) << c.text;
    EXPECT_EQ(def.error().kind, DialogueFileError::Kind::Check);
    EXPECT_EQ(def.error().text(), c.error);
  }
}

TEST(DialogueFile, ShapeErrorsAreJsonErrors) {
  for (const char* text : {
           R"({"start": "a", "nodes": {"a": {"text": null}}})",
           R"({"start": "a", "nodes": {"a": {"text": "", "choices": [{"text": ""}]}}})",
           R"({"start": "a", "nodes": {"a": {"text": "", "choices": [{"text": "", "next": "a", "when": "x"}]}}})",
           R"({"start": "a", "start": "a", "nodes": {}})",
       }) {
    auto def = read_dialogue_defs("dialogue/x.json", text);
    ASSERT_FALSE(def) << text;
    EXPECT_EQ(def.error().kind, DialogueFileError::Kind::Json);
    EXPECT_TRUE(def.error().text().starts_with("dialogue/x.json: ")) << def.error().text();
    EXPECT_NE(def.error().message.find(" at line 1 column "), std::string::npos) << def.error().message;
  }
}

TEST(DialogueFile, TextKeysAreTheTextsThatBeginWithAt) {
  std::vector<std::pair<std::string, std::string>> keys;
  for (const char* text : {"@a.b", "plain", "", "@", "x@y"}) collect_text_key(keys, "n", text);
  EXPECT_EQ(keys, (std::vector<std::pair<std::string, std::string>>{{"n", "a.b"}, {"n", ""}}));
}

TableFile items_table(const char* rows, const char* fields = R"({"stack": {"type": "int", "optional": true},
                                                                   "weight": {"type": "number", "optional": true}})") {
  auto table = parse_table_file("data/items.json", std::string(R"({"fields": )") + fields + R"(, "rows": )" + rows + "}");
  EXPECT_TRUE(table) << table.error().text();
  return table ? std::move(*table) : TableFile{};
}

TEST(ItemRules, StackAndWeightWithTheirTexts) {
  ItemRules rules = read_item_rules(items_table(R"({
    "plain": {},
    "max": {"stack": 4294967295, "weight": 2.5},
    "zero_weight": {"weight": 0},
    "over": {"stack": 4294967296},
    "none": {"stack": 0, "weight": 3},
    "neg": {"stack": -2},
    "heavy": {"stack": 5, "weight": -1}})"));
  EXPECT_EQ(rules.items.at("plain"), (ItemDef{1, 0}));
  EXPECT_EQ(rules.items.at("max"), (ItemDef{4294967295u, 2.5f}));
  EXPECT_EQ(rules.items.at("zero_weight"), (ItemDef{1, 0}));
  // A refused value leaves the item at one per slot and no weight, its other value unread.
  EXPECT_EQ(rules.items.at("none"), (ItemDef{1, 0}));
  EXPECT_EQ(rules.items.at("heavy"), (ItemDef{1, 0}));
  EXPECT_EQ(rules.items.size(), 7u);
  EXPECT_EQ(rules.errors, (std::vector<std::string>{
                              "data/items.json: row \"over\": \"stack\" is 4294967296; it must be a whole number of at least 1",
                              "data/items.json: row \"none\": \"stack\" is 0; it must be a whole number of at least 1",
                              "data/items.json: row \"neg\": \"stack\" is -2; it must be a whole number of at least 1",
                              "data/items.json: row \"heavy\": \"weight\" is -1.0; it must be a number of at least 0",
                          }));
  // A stack held as a float is no whole number.
  ItemRules floats = read_item_rules(items_table(R"({"a": {"stack": 4}})", R"({"stack": "number"})"));
  ASSERT_EQ(floats.errors.size(), 1u);
  EXPECT_TRUE(floats.errors[0].starts_with("data/items.json: row \"a\": \"stack\" is 4")) << floats.errors[0];
}

TEST(ItemRules, StacksOfItemsThatAreGoneLeaveTheirContainers) {
  Inventory inventory;
  inventory.containers["bag"] = {std::nullopt, 10.0f, {{"sword", 1}, {"apple", 3}, {"sword", 2}, {"apple", 1}}};
  inventory.containers["chest"] = {4u, std::nullopt, {{"apple", 7}}};
  std::vector<std::string> dropped = inventory.replace_item_defs({{"sword", ItemDef{}}});
  EXPECT_EQ(dropped, (std::vector<std::string>{
                         "inventory \"bag\": 3 \"apple\" dropped because the item is no longer in data/items.json",
                         "inventory \"bag\": 1 \"apple\" dropped because the item is no longer in data/items.json",
                         "inventory \"chest\": 7 \"apple\" dropped because the item is no longer in data/items.json",
                     }));
  EXPECT_EQ(inventory.containers.at("bag").items, (std::vector<ItemStack>{{"sword", 1}, {"sword", 2}}));
  EXPECT_EQ(inventory.containers.at("bag").weight, 10.0f);  // limits stay
  EXPECT_TRUE(inventory.containers.at("chest").items.empty());
  ASSERT_TRUE(inventory.item_defs);
  EXPECT_TRUE(inventory.item_defs->contains("sword"));
}

}  // namespace
}  // namespace hv::engine

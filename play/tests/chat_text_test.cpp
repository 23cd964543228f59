#include "editor/chat/chat_text.h"

#include <gtest/gtest.h>

#include "json/text/reader.h"
#include "editor/chat/change_record.h"
#include "play/commands/game_table.h"

namespace hv::play {

using namespace hv::editor;
namespace {

json::Value parsed_json(std::string_view text) { return *json::parse(text); }

json::Value result_of(std::size_t chars) {
  json::Value r = json::Value::object();
  r.set("id", "c");
  r.set("text", std::string(chars, 'x'));
  return r;
}

TEST(ChatText, CutsByCharactersWithANote) {
  EXPECT_EQ(cut_text("abc", 3), "abc");
  EXPECT_EQ(cut_text("abcdef", 2), "ab\n[cut: 4 more characters]");
  // Two-byte characters are never split.
  EXPECT_EQ(cut_text("\xC3\xA9\xC3\xA9\xC3\xA9", 2), "\xC3\xA9\xC3\xA9\n[cut: 1 more characters]");
  std::string long_text(70000, 'a');
  EXPECT_EQ(cut_text(long_text, kResultTextLimit), std::string(60000, 'a') + "\n[cut: 10000 more characters]");
  EXPECT_EQ(cut_log_text(std::string(20000, 'a')), std::string(20000, 'a'));
  EXPECT_EQ(cut_log_text(std::string(25000, 'a')), std::string(20000, 'a') + "\n[log cut: 5000 more characters]");
}

TEST(ChatText, ResultTextsShareTheBudget) {
  {
    std::vector<json::Value> results = {result_of(100000), result_of(50000), result_of(10000)};
    auto before = results;
    cap_result_texts(results);
    EXPECT_EQ(results, before);
  }
  {
    std::vector<json::Value> results = {result_of(150000), result_of(60000), result_of(5000)};
    cap_result_texts(results);
    EXPECT_EQ(results[0].find("text")->as_string(), std::string(95000, 'x') + "\n[cut: 55000 more characters]");
    EXPECT_EQ(results[1].find("text")->as_string().size(), 60000u);
    EXPECT_EQ(results[2].find("text")->as_string().size(), 5000u);
  }
  {
    // Two long texts share what the short one leaves.
    std::vector<json::Value> results = {result_of(100000), result_of(10000), result_of(100000)};
    cap_result_texts(results);
    EXPECT_TRUE(results[0].find("text")->as_string().starts_with(std::string(75000, 'x') + "\n[cut: 25000"));
    EXPECT_TRUE(results[2].find("text")->as_string().starts_with(std::string(75000, 'x') + "\n[cut: 25000"));
  }
}

TEST(ChatText, ResultsGoInCallOrder) {
  std::vector<std::pair<std::size_t, json::Value>> results = {{5, "b"}, {2, "a"}, {5, "c"}};
  EXPECT_EQ(sort_results_by_call(results), (std::vector<json::Value>{"a", "b", "c"}));
}

TEST(ChatText, Readers) {
  EXPECT_EQ(unsent_ids(nullptr), std::vector<std::uint64_t>{});
  json::Value ids = parsed_json("[3, -1, 2.5, \"4\", 0]");
  EXPECT_EQ(unsent_ids(&ids), (std::vector<std::uint64_t>{3, 0}));
  EXPECT_EQ(json_name(parsed_json(R"({"name":"Box"})")), "Box");
  EXPECT_EQ(json_name(parsed_json(R"({"name":3})")), std::nullopt);
  json::Value names = parsed_json(R"(["a", 1, "b"])");
  EXPECT_EQ(json_string_items(&names), (std::vector<std::string>{"a", "b"}));
  json::Value text = "a";
  EXPECT_EQ(json_string_items(&text), std::vector<std::string>{});
}

TEST(ChangeRecords, KindsNamesAndUndoCommands) {
  struct Case {
    const char* what;
    const char* command;
    const char* args;
    const char* result;
    const char* earlier;  // nullptr: none
    ChangeRecordKind kind;
    const char* name;
    const char* undo;  // "command args" or nullptr
  };
  const Case cases[] = {
      {"set with the whole earlier state", "set", R"({"id":12,"position":[1,2,3],"color":"red"})", "null",
       R"({"id":12,"name":"Box","position":[0,0,0],"color":"blue","mass":2})", ChangeRecordKind::EntityChanged, "Box",
       R"(set {"color":"blue","id":12,"position":[0,0,0]})"},
      {"set without an earlier state", "set", R"({"id":12,"color":"red","name":"Crate"})", "null", nullptr,
       ChangeRecordKind::EntityChanged, "Crate", nullptr},
      {"set with a key missing before", "set", R"({"id":12,"color":"red"})", "null", R"({"name":"Box"})",
       ChangeRecordKind::EntityChanged, "Box", nullptr},
      {"set named by its id", "set", R"({"id":4,"color":"red"})", "null", nullptr, ChangeRecordKind::EntityChanged, "#4",
       nullptr},
      {"set with nothing to name it", "set", R"({"color":"red"})", "null", nullptr, ChangeRecordKind::EntityChanged,
       "entity", nullptr},
      {"set with a text id", "set", R"({"id":"12","color":"red"})", "null", R"({"color":"blue"})",
       ChangeRecordKind::EntityChanged, "entity", nullptr},
      {"set with a negative id", "set", R"({"id":-1,"color":"red"})", "null", R"({"color":"blue"})",
       ChangeRecordKind::EntityChanged, "entity", nullptr},
      {"set with a fractional id", "set", R"({"id":1.5,"color":"red"})", "null", R"({"color":"blue"})",
       ChangeRecordKind::EntityChanged, "entity", nullptr},
      {"spawn without names", "spawn", R"({"model":"cube"})", R"({"id":7})", nullptr, ChangeRecordKind::EntityAdded, "#7",
       R"(remove {"id":7})"},
      {"spawn named in the result", "spawn", R"({"name":"Arg"})", R"({"id":7,"name":"Res"})", nullptr,
       ChangeRecordKind::EntityAdded, "Res", R"(remove {"id":7})"},
      {"spawn without an id", "spawn", R"({"name":"Arg"})", R"({"ok":1})", nullptr, ChangeRecordKind::CommandRun, "",
       nullptr},
      {"remove with an earlier state", "remove", R"({"id":3})", "null", R"({"id":3,"cmd":"x","name":"Tree","scale":2})",
       ChangeRecordKind::EntityRemoved, "Tree", R"(spawn {"name":"Tree","scale":2})"},
      {"remove without one", "remove", R"({"id":3})", "null", nullptr, ChangeRecordKind::EntityRemoved, "entities",
       nullptr},
      {"remove of a non-object", "remove", R"({"name":"Rock"})", "null", "[1]", ChangeRecordKind::EntityRemoved, "Rock",
       "spawn {}"},
      {"file written", "write_file", R"({"path":"a.luau"})", R"({"created":true})", nullptr,
       ChangeRecordKind::FileWritten, "", nullptr},
      {"any other command", "tick", R"({"n":1})", "null", nullptr, ChangeRecordKind::CommandRun, "", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    json::Value earlier = c.earlier ? parsed_json(c.earlier) : json::Value();
    ChangeRecord r = make_change_record(9, c.command, game_commands().find(c.command), parsed_json(c.args),
                                        parsed_json(c.result), c.earlier ? &earlier : nullptr);
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.name, c.name);
    EXPECT_EQ(r.tool_index, 9u);
    EXPECT_EQ(r.state, ReviewState::Pending);
    EXPECT_EQ(r.call.command, c.command);
    if (c.undo) {
      ASSERT_TRUE(r.undo);
      std::string_view undo = c.undo;
      auto space = undo.find(' ');
      EXPECT_EQ(r.undo->command, undo.substr(0, space));
      EXPECT_EQ(r.undo->args, parsed_json(undo.substr(space + 1)));
    } else {
      EXPECT_FALSE(r.undo);
    }
  }
  ChangeRecord set = make_change_record(0, "set", game_commands().find("set"),
                                        parsed_json(R"({"id":12,"position":1,"color":2})"), json::Value(), nullptr);
  EXPECT_EQ(set.changed_keys, (std::vector<std::string>{"color", "position"}));
  ChangeRecord file = make_change_record(0, "edit_file", game_commands().find("edit_file"),
                                         parsed_json(R"({"path":"a.json"})"), json::Value(), nullptr);
  EXPECT_EQ(file.path, "a.json");
  EXPECT_FALSE(file.created);
}

}  // namespace
}  // namespace hv::play

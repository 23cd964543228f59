/*
 * Runs JSON commands through check_command_args against the engine's rows plus three game rows,
 * and compares the refusal word for word, since the text is what the caller gets to correct itself
 * by. The remaining tests take the pieces those texts are built from: the phrase for a schema, the
 * count of a list and values written as compact JSON.
 */
#include "engine/commands/arg_check.h"

#include <gtest/gtest.h>

#include "engine/commands/arg_schema.h"
#include "engine/tests/command_sets.h"
#include "json/text/reader.h"

namespace hv::engine {
namespace {

// Gives "ok" or the refusal's message, so that a table row can state either outcome as one string.
// The text must be valid JSON, because the parse is dereferenced unchecked; without a cmd the name
// is empty.
std::string check(std::string_view text) {
  json::Value v = *json::parse(text);
  std::string_view name = v.find("cmd") ? v.find("cmd")->as_string() : std::string_view{};
  static const CommandRow game[] = {
      {.name = "read_file", .args = "path, offset?, limit?", .points_edits_to_edit_file = true},
      {.name = "edit_file", .args = "path, old?, new?, all?, edits?"},
      {.name = "notes",
       .args = "action? (list, add, edit or remove), path?, snippet?, line?, end_line?, text?, id?, author?"}};
  // Static, so the set is built on the first call and shared by the later ones.
  static const std::unique_ptr<CommandSet> commands = testing::engine_rows_and(game);
  const Status checked = check_command_args(*commands, name, v);
  return checked ? "ok" : checked.error().message;
}

TEST(ArgCheck, NamesAndShapes) {
  struct Case {
    std::string_view command;
    std::string message;
  };
  // A suggestion appears only for a near miss: limt gets one, zzzz does not. A null argument
  // passes as if it were not given. 1e2 is refused as a whole number although it equals 100,
  // because it is held as a real and prints as 100.0. List items count from 0, so [1,true,3] fails
  // at item 1. Unknown names on spawn, set and lighting pass this check, and so does an unknown
  // command.
  const Case cases[] = {
      {R"({"cmd":"look","limt":5})", "unknown argument limt for look (did you mean limit?); known: limit, distance, props"},
      {R"({"cmd":"look","zzzz":5})", "unknown argument zzzz for look; known: limit, distance, props"},
      {R"({"cmd":"input","x":1})", "unknown argument x; input takes no arguments"},
      {R"({"cmd":"quit","now":true})", "unknown argument now; quit takes no arguments"},
      {R"({"cmd":"read_file","path":"a","old":"x"})",
       "unknown argument old for read_file; to change part of a file, call edit_file with path, old and new"},
      {R"({"cmd":"edit_file","path":"a","old":"x","new":"y"})", "ok"},
      {R"({"cmd":"nav","from":[1,2]})", "from for nav must be a list of 3 numbers, not [1,2]"},
      {R"({"cmd":"nav","from":[1,true,3]})", "from for nav must be a list whose item 1 is a number, not [1,true,3]"},
      {R"({"cmd":"nav","from":null})", "ok"},
      {R"({"cmd":"look","limit":2.5})", "limit for look must be a whole number, not 2.5"},
      {R"({"cmd":"look","limit":1e2})", "limit for look must be a whole number, not 100.0"},
      {R"({"cmd":"editor","gizmo":"spin"})",
       R"(gizmo for editor must be one of "move", "rotate", "scale", not "spin")"},
      // Key order: alpha is met before zeta, and names are checked before shapes.
      {R"({"cmd":"look","zeta":1,"alpha":2,"limit":"x"})", "unknown argument alpha for look; known: limit, distance, props"},
      {R"({"cmd":"spawn","bogus":1})", "ok"},
      {R"({"cmd":"set","id":1,"bogus":1})", "ok"},
      {R"({"cmd":"nosuch","x":1})", "ok"},
      {R"({"cmd":"spawn","scale":1e39})", "scale is 1e39, larger than a number field holds (about 3.4e38)"},
      {R"({"cmd":"plan","step":1,"status":"done"})", "ok"},
      {R"({"cmd":"notes","line":1,"end_line":2})", "ok"},
      {R"({"cmd":"editor","select":"anything"})", "ok"},
      {R"({"cmd":"debug","break":[{"file":"a.luau","line":"3","extra":1}]})",
       R"(break for debug must be a list whose item 0 is an object whose line is a whole number, not )"
       R"([{"extra":1,"file":"a.luau","line":"3"}])"},
      {R"({"cmd":"lighting","sun_colr":1})", "ok"},
      {R"({"cmd":"mouse","button":"wheel"})",
       R"(button for mouse must be one of "left", "right", "middle", not "wheel")"},
      {R"({"cmd":"viewport","frame":[]})",
       "frame for viewport must be a whole number or a list of at least 1 whole numbers, not []"},
  };
  for (const Case& c : cases) EXPECT_EQ(check(c.command), c.message) << c.command;
}

TEST(ArgCheck, PhrasesAndCounts) {
  EXPECT_EQ(describe_schema(list_schema(any_schema())), "a list");
  json::Value pair = list_schema(any_schema());
  pair.set("minItems", 2);
  pair.set("maxItems", 2);
  EXPECT_EQ(describe_schema(pair), "a list of 2");
  // The same schema is changed step by step: equal bounds read as one count, different bounds as a
  // range, and a maximum alone as "at most".
  pair.set("maxItems", 4);
  EXPECT_EQ(list_count_text(pair), " of 2 to 4");
  pair.erase("minItems");
  EXPECT_EQ(list_count_text(pair), " of at most 4");
  EXPECT_EQ(describe_schema(list_schema(string_schema())), "a list of strings");
  EXPECT_EQ(describe_schema(list_schema(object_schema())), "a list of objects");
  // A schema that is not an object describes as "anything" and, below, accepts any value, so it
  // never turns a command away.
  EXPECT_EQ(describe_schema(json::Value(3)), "anything");
  // A colour is a choice between a string and three numbers, which has no single noun, so the
  // phrase stops at "a list".
  EXPECT_EQ(describe_schema(list_schema(color_schema())), "a list");
  EXPECT_TRUE(check_against_schema(json::Value(5), json::Value("not a schema")));
}

TEST(ArgCheck, ValuesAsCompactJson) {
  json::Value list = *json::parse(R"(["a\"b", 1.5, true, null, [1, {"k": 2}]])");
  std::vector<std::string> texts = values_to_texts(list.items());
  // Strings keep their quotes and escapes, which tells the text "null" from a null, and nested
  // values are written without spaces.
  EXPECT_EQ(texts, (std::vector<std::string>{R"("a\"b")", "1.5", "true", "null", R"([1,{"k":2}])"}));
}

}  // namespace
}  // namespace hv::engine

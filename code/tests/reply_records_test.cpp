// The records read out of the game's replies: skips, defaults and the
// small text rules.

#include <gtest/gtest.h>

#include "code/tests/workspace_fixture.h"

namespace hv::code {
namespace {

using test::json_of;

// Only a real true counts as success: the string "true" and a reply that is no object both fail.
TEST(ReplyRecords, TheEnvelope) {
  struct EnvelopeCase {
    std::string_view reply;
    bool ok;
    std::string_view error, result;
  };
  // The error holds the standard text even on success, so ok must be looked at first. A missing
  // result reads as null.
  const EnvelopeCase cases[] = {
      {R"({"ok": "true"})", false, "the command failed", "null"},
      {R"({"ok": true})", true, "the command failed", "null"},
      {R"({"ok": true, "result": [1]})", true, "the command failed", "[1]"},
      {R"({"ok": false, "error": "no such file"})", false, "no such file", "null"},
      {R"({"ok": false, "error": 3})", false, "the command failed", "null"},
      {R"([true])", false, "the command failed", "null"},
  };
  for (const EnvelopeCase& c : cases) {
    const ReplyEnvelope e = read_reply_envelope(json_of(c.reply));
    EXPECT_EQ(e.ok, c.ok) << c.reply;
    EXPECT_EQ(e.error, c.error) << c.reply;
    EXPECT_EQ(json::to_text(e.result), c.result) << c.reply;
  }
}

TEST(ReplyRecords, ListsSkipMalformedEntriesAndFillDefaults) {
  // An entry without a path, or one that is no object, is skipped. A wrong time does not lose the
  // file: -3 and 2.0 are no whole numbers from 0 up, so they become 0.
  const FilesReply files = read_files_reply(json_of(
      R"({"root": "\\\\?\\C:\\games\\demo", "files": [{"path": "a.luau", "modified": -3}, {"modified": 5}, "b.luau",
          {"path": "c.luau", "modified": 2.0}, {"path": "d.luau", "modified": 9}]})"));
  EXPECT_EQ(files.root, "C:\\games\\demo");
  EXPECT_EQ(files.files, (std::vector<ProjectFile>{{"a.luau", 0}, {"c.luau", 0}, {"d.luau", 9}}));
  EXPECT_FALSE(read_files_reply(json_of(R"({"root": 5, "files": {}})")).root);
  // A root that is nothing but the prefix is present and empty, unlike the 5 above, which is no
  // text and gives no root.
  EXPECT_EQ(read_files_reply(json_of(R"({"root": "\\\\?\\"})")).root, "");

  EXPECT_EQ(read_functions_reply(json_of(R"({"functions": [], "keywords": ["if", 3, "end"]})")),
            (std::vector<ApiEntry>{{"if", "", "keyword"}, {"end", "", "keyword"}}));
  // The raw string needs the delimiter j because "spawn(x)" contains the bracket and quote that
  // would end it early. A missing kind means a function, and keywords that are no list are
  // ignored.
  EXPECT_EQ(read_functions_reply(json_of(
                R"j({"functions": [{"name": "spawn", "signature": "spawn(x)"}, {"signature": "lost"},
                                  {"name": "pos", "kind": "property"}], "keywords": "if"})j")),
            (std::vector<ApiEntry>{{"spawn", "spawn(x)", "function"}, {"pos", "", "property"}}));
  EXPECT_EQ(read_errors_reply(json_of(R"(["a", 1, "b"])")), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(read_errors_reply(json_of(R"({"a": "b"})")).empty());

  const SearchReply search = read_search_reply(json_of(
      R"({"matches": [{"path": "a", "line": 0}, {"path": "b", "line": "4"}, {"path": "c", "line": 2, "column": 5,
          "text": "x"}], "files": -1, "truncated": 1})"));
  EXPECT_EQ(search.hits, (std::vector<SearchHit>{{"a", 0, 1, ""}, {"c", 2, 5, "x"}}));
  EXPECT_EQ(search.files, 0u);
  EXPECT_FALSE(search.truncated);
  EXPECT_TRUE(read_search_reply(json_of(R"({"files": 2, "truncated": true})")).truncated);

  // A note needs a whole number from 0 up as its id, and a path. -1, "2" and the note without a
  // path fail this, so three of five are dropped. A missing line becomes 1.
  EXPECT_EQ(read_notes_reply(json_of(
                R"({"notes": [{"id": -1, "path": "a"}, {"id": "2", "path": "a"}, {"id": 3},
                              {"id": 4, "path": "b", "detached": 1}, {"id": 5, "path": "c", "line": 7,
                               "snippet": "s", "text": "t", "author": "Ann", "detached": true}]})")),
            (std::vector<Note>{{"b", "", "", "", 4, 1, false}, {"c", "s", "t", "Ann", 5, 7, true}}));

  // An extension without an id and a command without a name are skipped, but an extension with one
  // bad command keeps its good ones.
  const ExtensionsReply ext = read_extensions_reply(json_of(
      R"({"extensions": [{"name": "no id"}, {"id": "tools", "name": "Tools", "place": "game",
          "commands": [{"name": "hello", "about": "Says hi"}, {"about": "nameless"}]}],
          "errors": ["extensions/bad: no extension.json", {"path": "x", "error": "y"}]})"));
  ASSERT_EQ(ext.extensions.size(), 1u);
  EXPECT_EQ(ext.extensions[0].id, "tools");
  EXPECT_EQ(ext.extensions[0].place, "game");
  EXPECT_EQ(ext.extensions[0].version, "");
  EXPECT_EQ(ext.extensions[0].commands, (std::vector<ExtensionCommand>{{"hello", "Says hi"}}));
  // A problem that is no text is still shown, as JSON on one line with its members sorted.
  EXPECT_EQ(ext.problems,
            (std::vector<std::string>{"extensions/bad: no extension.json", R"({"error":"y","path":"x"})"}));
}

TEST(ReplyRecords, CheckFileTextSaveAndRunReplies) {
  // Unknown names alone are no problem as long as the script compiles.
  EXPECT_TRUE(read_check_reply(json_of(R"({"compiles": true, "unknown": ["f"]})")).empty());
  EXPECT_EQ(read_check_reply(json_of(R"({"compiles": false})")),
            (std::vector<CodeProblem>{{"does not compile", 1, 1, 0, false}}));
  EXPECT_EQ(read_check_reply(json_of(R"({"compiles": false, "error": {"message": "x", "line": 0, "column": 7}})")),
            (std::vector<CodeProblem>{{"x", 1, 7, 0, false}}));
  // Without a compiles member the script counts as not compiling. The message is no text and falls
  // back to the standard one, but its line is still used.
  EXPECT_EQ(read_check_reply(json_of(R"({"error": {"message": 5, "line": 4}})")),
            (std::vector<CodeProblem>{{"does not compile", 4, 1, 0, false}}));

  const json::Value read = json_of(R"({"text": "a\r\n", "modified": 12})");
  const FileText file = read_file_text_reply(read);
  // The line ends come through as they are in the reply; this reader does not normalise them.
  EXPECT_EQ(file.text, "a\r\n");
  EXPECT_EQ(file.modified, 12u);
  EXPECT_EQ(read_file_text_reply(json_of(R"({"text": 3, "modified": -1})")).text, "");
  EXPECT_EQ(read_save_reply(json_of(R"({"modified": 5})")), 5u);
  // A time of the wrong type gives no value, so it can be told apart from a real 0.
  EXPECT_FALSE(read_save_reply(json_of(R"({"modified": "5"})")));

  const std::string letters(121, 'a');
  // Text is cut after 120 characters, not bytes: 119 letters and two accented ones make 121, so
  // the first accented letter stays whole and the second becomes the ellipsis. Runs of white
  // space, wide and non-breaking spaces included, shrink to one space and vanish at the ends.
  const std::pair<std::string, std::string> runs[] = {
      {"null", "done"},
      {R"("a \n\n  b")", "a b"},
      {R"({"b": 1, "a": [1, 2]})", R"({"a":[1,2],"b":1})"},
      {"\"" + letters + "\"", std::string(120, 'a') + "\u2026"},
      {"\"" + std::string(120, 'a') + "\"", std::string(120, 'a')},
      {"\"" + std::string(119, 'a') + "\xC3\xA9\xC3\xA9\"", std::string(119, 'a') + "\xC3\xA9\u2026"},
      {R"("  \u00a0x\u2003y  ")", "x y"},
      {"12", "12"},
  };
  for (const auto& [result, shown] : runs) EXPECT_EQ(read_extension_run_reply(json_of(result)), shown) << result;
  // Members an object keeps in insertion order come out sorted too.
  json::Value ordered = json::Value::ordered_object();
  ordered.set("z", 1);
  ordered.set("a", json::Value::array({json::Value(2)}));
  EXPECT_EQ(compact_json_text(ordered), R"({"a":[2],"z":1})");
}

TEST(ReplyRecords, LineAndColumnOfAnErrorMessage) {
  using LC = std::optional<std::pair<uint64_t, uint64_t>>;
  const std::pair<std::string_view, LC> cases[] = {
      {"expected value at line 3 column 9", LC{{3, 9}}},
      {"at line 2 position 4 column 8", LC{{2, 4}}},
      {"line 5", LC{{5, 1}}},
      {"line 0 column 0", LC{{1, 1}}},
      {"position 7 of line 2", LC{{2, 7}}},
      {"error at line 3, then line 7", LC{{7, 1}}},
      {"line 5, then line x", std::nullopt},
      {"Line 5 and line:6", std::nullopt},
      {"no place at all", std::nullopt},
      {"line 99999999999999999999999", std::nullopt},
  };
  for (const auto& [message, expected] : cases) EXPECT_EQ(error_line_column(message), expected) << message;
  EXPECT_EQ(number_after_word("see line x, line 5", "line "), 5u);
  // The greatest 64-bit number still fits; the longer one in the table above overflows and gives
  // nothing.
  EXPECT_EQ(number_after_word("line 18446744073709551615", "line "), UINT64_MAX);
  using Place = std::optional<std::pair<uint64_t, std::string_view>>;
  const std::pair<std::string_view, Place> scripts[] = {
      {"[string \"scripts/a.luau\"]:12: unexpected symbol", Place{{12, "unexpected symbol"}}},
      {"[string \"a\"]:0:x", Place{{1, "x"}}},
      {"[string \"a\"]: no line", std::nullopt},
      {"[string \"a\"]:3 no colon", std::nullopt},
      {"scripts/a.luau:3: not the runtime's form", std::nullopt},
  };
  for (const auto& [message, place] : scripts) EXPECT_EQ(script_error_line(message), place) << message;
  // The mark may stand anywhere in a message; the first whole one counts.
  const struct {
    std::string_view message;
    std::optional<std::pair<std::string_view, uint64_t>> place;
  } anywhere[] = {
      {"scripts/a.luau (entity 3 spinner): [string \"scripts/a.luau\"]:8: attempt to index nil\nstack traceback:\n"
       "[string \"scripts/a.luau\"]:8 function update",
       {{"scripts/a.luau", 8}}},
      {"[string \"x\"]: no line, then [string \"scripts/b.luau\"]:3: boom", {{"scripts/b.luau", 3}}},
      {"stack traceback:\n[string \"scripts/a.luau\"]:8 function update", std::nullopt},
      {"scripts/a.luau: line 12: no mark", std::nullopt},
  };
  // In the second row the first mark has no number and is passed over for the next. The traceback
  // mark ":8 function" lacks the second colon, so alone it gives no place.
  for (const auto& c : anywhere) {
    const auto got = script_error_place(c.message);
    // This must stop the test on a mismatch, because the next check reads both values.
    ASSERT_EQ(got.has_value(), c.place.has_value()) << c.message;
    if (got) EXPECT_EQ(std::pair(got->name, got->line), *c.place) << c.message;
  }
  EXPECT_EQ(file_name_of("scripts/ai/boss.luau"), "boss.luau");
  EXPECT_EQ(file_name_of("game.json"), "game.json");
  EXPECT_EQ(strip_verbatim_prefix("\\\\?\\D:\\x"), "D:\\x");
}

}  // namespace
}  // namespace hv::code

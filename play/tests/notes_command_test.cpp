// Notes pinned to code: the anchoring search, the notes command's actions
// and limits, and notes following the files the commands write, rename and
// delete.

#include <gtest/gtest.h>

#include <string>

#include "play/files/notes.h"
#include "platform/fs/project_backup.h"
#include "play/tests/game_command_fixture.h"

namespace hv::play {
namespace {

using testing::GameCommandTest;

// A table of calls to find_snippet_line: the text, the snippet, the line the note was last known
// at and the line expected back. Lines count from 1, and no value means that the snippet was not
// found.
TEST(SnippetAnchor, NearestOccurrenceEarlierOnTies) {
  const std::string lines_3_and_9 = "a\nb\nhit\nd\ne\nf\ng\nh\nhit\n";
  struct Case {
    std::string_view text, snippet;
    uint64_t hint;
    std::optional<uint64_t> line;
  };
  // A hint may lie past the end of the text: 100 in a text of nine lines still gives 9. An empty
  // snippet, which a plain string search would find at the start, must count as not found. A
  // snippet of several lines is reported by its first line, so "b\nc" gives 2.
  const Case cases[] = {
      {lines_3_and_9, "hit", 7, 9},  // 2 below against 4 above
      {lines_3_and_9, "hit", 6, 3},  // equally near: the earlier
      {lines_3_and_9, "hit", 1, 3},
      {lines_3_and_9, "hit", 100, 9},
      {"x\naaa\n", "aa", 5, 2},       // one occurrence, not two
      {"x\ny\n", " \n\t", 1, std::nullopt},
      {"x\ny\n", "", 1, std::nullopt},
      {"x\ny\n", "z", 1, std::nullopt},
      {"a\nb\nc\n", "b\nc", 1, 2},
  };
  for (const Case& c : cases) EXPECT_EQ(find_snippet_line(c.text, c.snippet, c.hint), c.line) << c.snippet << c.hint;
}

// Fixture with one script to pin notes to. Its lines are distinct except for three equal ones, so
// a test can choose between a snippet with one possible place and one with three.
class Notes : public GameCommandTest {
 protected:
  void SetUp() override {
    // The override replaces the base fixture's setup, so that has to be called here, before the
    // file is written.
    GameCommandTest::SetUp();
    std::string code;
    for (int i = 1; i <= 100; ++i)
      code += (i == 3 || i == 40 || i == 90) ? "-- wave\n" : "-- line" + std::to_string(i) + "\n";
    write("scripts/w.luau", code);
  }
  json::Value add(std::string_view extra) {
    return ok("notes", R"({"action": "add", "path": "scripts/w.luau", "text": "note")" + std::string(extra) + "}");
  }
  // The raw bytes of the file, so that tests can check its layout and member order as well as its
  // values.
  std::string stored() { return on_disk("notes.json"); }
};

TEST_F(Notes, AddAnchorsNearTheGivenLine) {
  EXPECT_EQ(text(ok("notes")), R"({"notes":[]})");
  EXPECT_EQ(text(*add(R"(, "snippet": "-- wave", "line": 60)").find("line")), "40");
  EXPECT_EQ(text(*add(R"(, "snippet": "-- wave", "line": 66)").find("line")), "90");
  // Without a line the first occurrence in the file is taken.
  EXPECT_EQ(text(*add(R"(, "snippet": "-- wave")").find("line")), "3");
  EXPECT_EQ(text(*add(R"(, "snippet": "-- wave", "line": 65)").find("line")), "40") << "25 either way: the earlier";
  // end_line is inclusive, so 5 to 7 is three lines. The stored snippet has no line break after
  // its last line, and the author is trimmed. The id is 5 because four notes were added above.
  const json::Value range = add(R"(, "line": 5, "end_line": 7, "author": "  ana ")");
  // The answer has its members in alphabetical order, unlike the file, whose order is checked
  // next.
  EXPECT_EQ(text(range), R"({"author":"ana","id":5,"line":5,"lines":3,"path":"scripts/w.luau",)"
                         R"("snippet":"-- line5\n-- line6\n-- line7","text":"note"})");
  // Members in the order of a note, the author only when there is one.
  EXPECT_TRUE(stored().starts_with("{\n  \"notes\": [\n    {\n      \"id\": 1,\n      \"path\": \"scripts/w.luau\",\n"
                                   "      \"line\": 40,\n      \"snippet\": \"-- wave\",\n      \"text\": \"note\"\n    },\n"))
      << stored();
  EXPECT_NE(stored().find("\"text\": \"note\",\n      \"author\": \"ana\"\n    }\n  ]\n}\n"), std::string::npos) << stored();
  // The JSON escape gives a single backslash, so this asks for scripts\w.luau and must still match
  // notes kept with a forward slash.
  EXPECT_EQ(ok("notes", R"({"path": "scripts\\w.luau"})").find("notes")->size(), 5u);
  // A path that has no notes gives an empty list, not an error.
  EXPECT_EQ(ok("notes", R"({"path": "scripts/other.luau"})").find("notes")->size(), 0u);
}

TEST_F(Notes, RefusesWithEveryMessageAndSavesNothing) {
  write("docs/two.txt", "a\nb\n");
  // This note gets id 1. The edit with blank text can therefore fail on its text and not on a
  // missing note, while 7 and 9 name no note.
  add(R"(, "line": 1)");
  const std::string before = stored();
  struct Case {
    std::string args, error;
  };
  const Case cases[] = {
      {R"({"action": "List"})", "action must be list, add, edit or remove, not \"List\""},
      {R"({"action": "add"})", "add needs path"},
      {R"({"action": "add", "path": "./notes.json", "text": "x", "line": 1})", "notes cannot be pinned to notes.json"},
      {R"({"action": "add", "path": "image.png", "text": "x", "line": 1})",
       "image.png: only luau, json, md, txt, toml, wgsl, gltf, ron, rs, go, mod files can be edited"},
      {R"({"action": "add", "path": "docs/two.txt", "text": 1, "line": 1})", "text must be a string"},
      {R"({"action": "add", "path": "docs/two.txt", "text": "   ", "line": 1})", "text is empty"},
      {R"({"action": "add", "path": "docs/two.txt", "text": ")" + std::string(2001, 'x') + R"(", "line": 1})",
       "text is longer than 2000 characters"},
      {R"({"action": "add", "path": "docs/two.txt", "text": "x"})", "add needs snippet or line"},
      {R"({"action": "add", "path": "docs/two.txt", "text": "x", "line": 0})",
       "lines 0 to 0 are outside the file's 2 lines"},
      {R"({"action": "add", "path": "docs/two.txt", "text": "x", "line": 2, "end_line": 1})",
       "lines 2 to 1 are outside the file's 2 lines"},
      {R"({"action": "add", "path": "docs/two.txt", "text": "x", "line": 1, "end_line": 3})",
       "lines 1 to 3 are outside the file's 2 lines"},
      {R"({"action": "add", "path": "docs/two.txt", "text": "x", "snippet": "  "})",
       "docs/two.txt does not contain that snippet"},
      {R"({"action": "add", "path": "docs/two.txt", "text": "x", "snippet": "c"})",
       "docs/two.txt does not contain that snippet"},
      {R"({"action": "edit", "id": "1", "text": "x"})", "id must be a note's number (from notes)"},
      {R"({"action": "edit", "id": 1, "text": "   "})", "text is empty"},
      {R"({"action": "edit", "id": 7, "text": "x"})", "no note 7"},
      {R"({"action": "remove", "id": -1})", "id must be a note's number (from notes)"},
      {R"({"action": "remove", "id": 2.5})", "id must be a note's number (from notes)"},
      {R"({"action": "remove", "id": 9})", "no note 9"},
  };
  for (const Case& c : cases) EXPECT_EQ(failed("notes", c.args), c.error) << c.args;
  EXPECT_EQ(stored(), before);
  // The single successful add created notes.json and left no older version to keep. A backup here
  // would mean that one of the refused requests had written the file again.
  EXPECT_TRUE(list_backups(project, "notes.json").empty());
}

TEST_F(Notes, SnippetsAreCountedInCharactersAndNotesAreLimited) {
  write("docs/long.txt", std::string(8000, 'x') + "\n" + std::string(8001, 'y') + "\n");
  ok("notes", R"({"action": "add", "path": "docs/long.txt", "text": "x", "line": 1})");
  EXPECT_EQ(failed("notes", R"({"action": "add", "path": "docs/long.txt", "text": "x", "line": 2})"),
            "the snippet is longer than 8000 characters");

  // The full list is written straight to disk, replacing the note added above, instead of being
  // built with 2000 requests.
  std::string many = "{\"notes\": [";
  for (int i = 1; i <= 2000; ++i)
    many += (i > 1 ? "," : "") + std::string(R"({"id": )") + std::to_string(i) +
            R"(, "path": "docs/long.txt", "line": 1, "snippet": "x", "text": "t"})";
  write("notes.json", many + "]}");
  // The same request succeeded at the start of this test, so the number of notes is the one thing
  // that can stop it now.
  EXPECT_EQ(failed("notes", R"({"action": "add", "path": "docs/long.txt", "text": "x", "line": 1})"),
            "a project holds at most 2000 notes");
}

// A new note gets the highest number present plus one. Numbers are thus unique among the notes
// that exist, but the number of a removed note can come back.
TEST_F(Notes, NumbersEditAndRemove) {
  for (int i = 0; i < 3; ++i) add(R"(, "line": 1, "author": "bo")");
  EXPECT_EQ(text(ok("notes", R"({"action": "remove", "id": 3})")), R"({"removed":3})");
  EXPECT_EQ(text(*add(R"(, "line": 2)").find("id")), "3") << "the highest number is taken again";
  // Notes 1 and 3 remain. The gap at 2 is not filled: the next number follows the highest, so it
  // is 4.
  ok("notes", R"({"action": "remove", "id": 2})");
  EXPECT_EQ(text(*add(R"(, "line": 2)").find("id")), "4");
  // An edit replaces the text, trimmed as it is on add, and leaves the author and the snippet as
  // they were.
  const json::Value edited = ok("notes", R"({"action": "edit", "id": 1, "text": "  changed  "})");
  EXPECT_EQ(edited.find("text")->as_string(), "changed");
  EXPECT_EQ(edited.find("author")->as_string(), "bo");
  EXPECT_EQ(edited.find("snippet")->as_string(), "-- line1");
  EXPECT_FALSE(list_backups(project, "notes.json").empty()) << "notes.json keeps its versions";
}

// One note is followed through a series of writes. Each step starts from the file and the note
// that the step before it left, so their order matters.
TEST_F(Notes, FollowTheCommandsWrites) {
  add(R"(, "snippet": "-- wave", "line": 40)");
  // Lines above the snippet deleted with edit_file: the note moves up with it.
  ok("edit_file", R"({"path": "scripts/w.luau", "old": "-- line1\n-- line2\n", "new": ""})");
  EXPECT_EQ(text(*ok("notes").find("notes")->items()[0].find("line")), "38");
  EXPECT_NE(stored().find("\"line\": 38"), std::string::npos);
  // A write that moves no snippet leaves notes.json alone.
  const std::size_t versions = list_backups(project, "notes.json").size();
  // This changes a line below the snippet and keeps the number of lines, so the note stays at 38
  // and there is nothing to save.
  ok("edit_file", R"({"path": "scripts/w.luau", "old": "line99", "new": "line_99"})");
  EXPECT_EQ(list_backups(project, "notes.json").size(), versions);
  // The snippet changed: detached, at its old line.
  ok("write_file", R"({"path": "scripts/w.luau", "text": "-- nothing here\n"})");
  // Held by value, because the answer that it is taken from is a temporary that ends with this
  // statement.
  const json::Value gone = ok("notes").find("notes")->items()[0];
  EXPECT_TRUE(gone.find("detached")->as_bool());
  // The old line is kept although the file now has a single line. It remains the hint for a later
  // search.
  EXPECT_EQ(text(*gone.find("line")), "38");
  // The script command anchors too.
  ok("script", R"({"path": "scripts/w.luau", "source": "local a\nlocal b\n-- wave\n"})");
  EXPECT_NE(stored().find("\"line\": 3"), std::string::npos);
  // The snippet is back in the file, so the note is attached again. The member is then left out
  // altogether, not set to false.
  EXPECT_FALSE(ok("notes").find("notes")->items()[0].contains("detached"));
}

TEST_F(Notes, FollowARenameAndStayThroughADelete) {
  // Windows line endings: the snippet spans two lines and has a "\r\n" inside it, which has to
  // count as one line break.
  write("scripts/crlf.luau", "local a = 1\r\nlocal b = 2\r\nlocal c = 3\r\n");
  ok("notes", R"({"action": "add", "path": "scripts/crlf.luau", "text": "pair", "snippet": "local b = 2\r\nlocal c = 3"})");
  ok("rename_file", R"({"path": "scripts/crlf.luau", "to": "scripts/moved.luau"})");
  // Asking by the new path shows that the note's own path was changed by the rename.
  const json::Value moved = ok("notes", R"({"path": "scripts/moved.luau"})").find("notes")->items()[0];
  EXPECT_EQ(text(*moved.find("line")), "2");
  EXPECT_EQ(text(*moved.find("lines")), "2");
  EXPECT_FALSE(moved.contains("detached"));
  ok("delete_file", R"({"path": "scripts/moved.luau"})");
  // Deleting the file does not delete its notes. The note is still listed, detached and at its
  // last line.
  const json::Value deleted = ok("notes").find("notes")->items()[0];
  EXPECT_TRUE(deleted.find("detached")->as_bool());
  EXPECT_EQ(text(*deleted.find("line")), "2");
}

TEST_F(Notes, ABrokenNotesFileFailsEveryAction) {
  // An unknown field makes the whole file invalid, even though its list of notes is well formed.
  write("notes.json", R"({"notes": [], "extra": 1})");
  // One request each to list, add and remove. All three have to read the file first, so they fail
  // with the same message.
  for (std::string_view args : {R"({})", R"({"action": "add", "path": "scripts/w.luau", "text": "x", "line": 1})",
                                R"({"action": "remove", "id": 1})"}) {
    const std::string error = failed("notes", args);
    EXPECT_TRUE(error.starts_with("notes.json: unknown field `extra`")) << error;
  }
  // The forms the reader also takes: a note as an array of its values.
  write("notes.json", R"([[[1, "scripts/w.luau", 3, "-- wave", "t"]]])");
  // From the outside in, the brackets are the file's object, its list of notes and one note with
  // id, path, line, snippet and text. The author is left out at the end.
  EXPECT_EQ(text(*ok("notes").find("notes")->items()[0].find("line")), "3");
}

}  // namespace
}  // namespace hv::play

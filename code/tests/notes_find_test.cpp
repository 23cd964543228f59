// Notes pinned to the selected lines, and the find bar's query and matches.

#include <gtest/gtest.h>

#include "code/tests/workspace_fixture.h"

namespace hv::code {
namespace {

using Notes = test::WorkspaceTest;

TEST_F(Notes, TheSelectionPinsWholeLines) {
  const std::string text = "l1\nl2\nline three\nl4\nl5\nl6\n\n   \nl9";
  struct NoteCase {
    const char* what;
    uint64_t anchor, head;
    uint64_t line, end_line;  // 0: refused
    std::string_view snippet;
  };
  const NoteCase cases[] = {
      {"middle of line 3 to the start of line 6 pins 3 to 5", 10, 23, 3, 5, "line three\nl4\nl5"},
      {"the same backwards", 23, 10, 3, 5, "line three\nl4\nl5"},
      {"one character into line 6 takes it", 10, 24, 3, 6, "line three\nl4\nl5\nl6"},
      {"a cursor on a line of code pins that line", 7, 7, 3, 3, "line three"},
      {"a cursor on an empty line is refused", 26, 26, 0, 0, ""},
      {"blank lines only are refused", 26, 30, 0, 0, ""},
      {"to the end of the text", 31, 33, 9, 9, "l9"},
  };
  for (const NoteCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh workspace for each case, so an editor or notice left by the case before cannot
    // satisfy the checks.
    test::WorkspaceHarness h;
    CodeDocument& doc = h.open("scripts/a.luau", text);
    doc.anchor = c.anchor;
    doc.head = c.head;
    h.ws.add_note_from_selection();
    if (c.line == 0) {
      EXPECT_FALSE(h.ws.note_editor);
      EXPECT_EQ(h.notice(), "Select code to pin the note to");
      EXPECT_TRUE(h.notice_is_error());
      continue;
    }
    ASSERT_TRUE(h.ws.note_editor);
    EXPECT_EQ(h.ws.note_editor->line, c.line);
    EXPECT_EQ(h.ws.note_editor->end_line, c.end_line);
    EXPECT_EQ(h.ws.note_editor->snippet, c.snippet);
    EXPECT_EQ(h.ws.note_editor->path, "scripts/a.luau");
    EXPECT_EQ(h.ws.note_editor->text, "");
    EXPECT_TRUE(h.ws.note_editor->focus);
  }
  // The fixture's own workspace has had no file opened, which gives a different notice from an
  // unusable selection.
  ws.add_note_from_selection();
  EXPECT_EQ(notice(), "Open a file to add a note");
}

TEST_F(Notes, EditingANoteSpansItsSnippetsLines) {
  ws.notes = {{"a.luau", "x\ny\nz", "three lines", "Ann", 7, 10, false}, {"b.luau", "", "empty", "", 8, 4, true}};
  ws.apply_request(request::EditNote{7}, send);
  ASSERT_TRUE(ws.note_editor);
  EXPECT_EQ(ws.note_editor->line, 10u);
  EXPECT_EQ(ws.note_editor->end_line, 12u);
  // The file is not open yet, so it is asked for, and the pending request carries the note's line
  // along with it.
  EXPECT_EQ(take_sent(), (std::vector<std::string>{R"(read_file {"path":"a.luau"})"}));
  EXPECT_EQ(std::get<reply::Open>(ws.pending.back().kind).line, 10u);
  ws.apply_request(request::EditNote{8}, send);
  EXPECT_EQ(ws.note_editor->end_line, 4u) << "an empty snippet is its one line";
  // From its tag in the open text: where its code stands there now.
  ws.apply_request(request::EditNote{7, 3}, send);
  // The line in the request replaces the stored 10, and the end is counted from it: 3 + 3 - 1 = 5.
  EXPECT_EQ(ws.note_editor->line, 3u);
  EXPECT_EQ(ws.note_editor->end_line, 5u);
}

TEST_F(Notes, ASavedNoteClosesTheEditorOnlyWhenTheGameAgrees) {
  open("a.luau", "x");
  ws.note_editor = NoteEditor{std::nullopt, "a.luau", "x", "hi", 1, 1, false};
  // After an error the editor must stay, since it holds the text that was not saved.
  ws.apply_reply(reply::NotesChanged{}, test::error_reply("notes.json is read-only"));
  EXPECT_TRUE(ws.note_editor);
  EXPECT_EQ(notice(), "notes.json is read-only");
  // Set beforehand so that the check at the end can see it being cleared.
  ws.last_notes = t;
  ws.apply_reply(reply::NotesChanged{}, test::ok_reply("{}"));
  EXPECT_FALSE(ws.note_editor);
  EXPECT_TRUE(ws.focus_editor);
  EXPECT_FALSE(ws.last_notes) << "the list is asked for again";
}

using FindBar = test::WorkspaceTest;

TEST_F(FindBar, TheQueryComesFromAShortOneLineSelection) {
  const std::string hundred(100, 'x');
  CodeDocument& doc = open("a.luau", "abc def\nghi\n" + hundred);
  struct QueryCase {
    uint64_t anchor, head;
    std::string_view query;
  };
  // The long line starts at offset 12, so 12 to 112 is 100 characters and is refused, while 99 are
  // still taken. A refused selection leaves the query as it was instead of clearing it.
  const QueryCase cases[] = {
      {4, 7, "def"},
      {7, 4, "def"},
      {5, 5, "old"},                                   // no selection keeps the query
      {4, 9, "old"},                                   // two lines
      {12, 112, "old"},                                // 100 characters
      {12, 111, std::string_view(hundred).substr(1)},  // 99 characters
  };
  for (const QueryCase& c : cases) {
    // The cases share one workspace, so the query is put back each time; otherwise "def" from the
    // first case would remain.
    ws.find.query = "old";
    doc.anchor = c.anchor;
    doc.head = c.head;
    ws.open_find_bar(true);
    EXPECT_EQ(ws.find.query, c.query) << c.anchor << "-" << c.head;
    EXPECT_TRUE(ws.find.bar_open && ws.find.replace_mode && ws.find.focus_query);
  }
}

TEST_F(FindBar, MatchesFollowTheirKeyAndTheBar) {
  CodeDocument& doc = open("a.luau", "ab ab ab");
  ws.find.query = "ab";
  ws.refresh_matches();
  EXPECT_TRUE(ws.find.matches.empty()) << "nothing while the bar is closed";
  EXPECT_FALSE(ws.find.current_match);
  ws.find.bar_open = true;
  // Offset 4 lies inside the second match, which starts at 3. The first match starting at 4 or
  // later is the one at 6, index 2.
  doc.anchor = doc.head = 4;
  ws.refresh_matches();
  EXPECT_EQ(ws.find.matches, (std::vector<CharRange>{{0, 2}, {3, 5}, {6, 8}}));
  EXPECT_EQ(ws.find.current_match, 2u) << "the first match at or after the selection";
  // Unchanged key: nothing is recomputed, even when the text was changed
  // behind the version's back.
  doc.text = TextRope("zz");
  // Assigning the text directly leaves the document's version alone, so the three old matches stay
  // although "zz" has none. Changes must go through set_text to be noticed by the search.
  ws.refresh_matches();
  EXPECT_EQ(ws.find.matches.size(), 3u);
  doc.set_text("ab", t);
  ws.refresh_matches();
  EXPECT_EQ(ws.find.matches, (std::vector<CharRange>{{0, 2}}));
  EXPECT_EQ(ws.find.current_match, 0u) << "none after the selection: the first";
  // With no current document, stepping must do no harm and the old matches must go, even though
  // the bar is still open.
  ws.current.reset();
  ws.find_step(true);
  ws.refresh_matches();
  EXPECT_TRUE(ws.find.matches.empty());
}

TEST_F(FindBar, AFileOpenedAgainIsSearchedAgain) {
  open("b.luau", "xy xy");
  ws.find.query = "xy";
  ws.find.bar_open = true;
  ws.refresh_matches();
  ASSERT_EQ(ws.find.matches.size(), 2u);
  // Closed and opened again with what is on disk now: its path, query and
  // version 1 are as before, its text is not.
  ws.close_document(0);
  // The assertion guards the point of the test: if the version differed, that alone would cause a
  // new search.
  ASSERT_EQ(open("b.luau", "xy xy xy").version, 1u);
  ws.refresh_matches();
  // Two matches here would be those of the closed document.
  EXPECT_EQ(ws.find.matches.size(), 3u);
}

}  // namespace
}  // namespace hv::code

// The texts of the side bar's Search, Notes and Extensions rows.

#include <gtest/gtest.h>

#include "code/view/side_bar_views.h"

namespace hv::code {
namespace {

TEST(SearchHitText, CutsSixteenCharactersBeforeTheMatch) {
  struct Case {
    const char* line;
    uint64_t column, query;
    SearchHitText want;
  };
  const std::string indented = std::string(23, ' ') + "local enemy = spawn(\"Enemy\")";
  const std::string long_line(200, 'x');
  const Case cases[] = {
      // Column 5 after four spaces: the match first, the spaces gone, no "…".
      {"    enemy()", 5, 5, {"", "enemy", "()"}},
      // Column 30 of an indented line: "…" and the 16 before, their leading blanks removed.
      {indented.c_str(), 30, 5, {"\u2026local ", "enemy", " = spawn(\"Enemy\")"}},
      // Exactly 16 before: no "…"; 17 before: "…".
      {"abcdefghijklmnopQ", 17, 1, {"abcdefghijklmnop", "Q", ""}},
      {"_abcdefghijklmnopQ", 18, 1, {"\u2026abcdefghijklmnop", "Q", ""}},
      // Past the line the game sent: the last 16 and no match.
      {long_line.c_str(), 300, 3, {"\u2026" + std::string(16, 'x'), "", ""}},
      // Column 0 reads as the start; a query longer than the rest stops at the end.
      {"hit", 0, 9, {"", "hit", ""}},
      // Characters, not bytes: "é" and "İ" are one each.
      {"éé İİ match", 7, 5, {"éé İİ ", "match", ""}},
      {"", 1, 3, {"", "", ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(search_hit_text(c.line, c.column, c.query), c.want) << c.line << " @" << c.column;
}

TEST(SearchStatus, CountsHitsFilesAndTheCut) {
  CodeWorkspace w;
  EXPECT_FALSE(search_status(w)) << "nothing before the first search";
  w.search_query_sent = "enemy";
  EXPECT_EQ(search_status(w), (SearchStatus{"No results for enemy", StatusTone::Faint}));
  w.search_hits = {SearchHit{.path = "a.luau", .line = 1, .column = 1, .text = "enemy"}};
  w.search_files = 1;
  EXPECT_EQ(search_status(w), (SearchStatus{"1 results in 1 file", StatusTone::Secondary}));
  w.search_hits.push_back(w.search_hits[0]);
  w.search_files = 2;
  w.search_truncated = true;
  EXPECT_EQ(search_status(w), (SearchStatus{"2+ results in 2 files", StatusTone::Secondary}));
  w.search_error = "no game";
  EXPECT_EQ(search_status(w), (SearchStatus{"no game", StatusTone::Error}));
}

TEST(NoteRows, FirstLineAndPlace) {
  struct Case {
    const char* text;
    const char* first;
  };
  for (const Case& c : {Case{"one\ntwo", "one"}, Case{"one\r\ntwo", "one"}, Case{"\nsecond", ""}, Case{"only", "only"},
                        Case{"ends\r", "ends\r"}, Case{"", ""}})
    EXPECT_EQ(note_first_line(c.text), c.first) << c.text;
  Note n{.path = "a.luau", .line = 12};
  EXPECT_EQ(note_place_text(n), "Line 12");
  n.author = "ana";
  EXPECT_EQ(note_place_text(n), "Line 12  ana");
  n.detached = true;
  EXPECT_EQ(note_place_text(n), "Detached: its code is gone");
}

TEST(ExtensionRows, CommandTipIsItsAboutOrRun) {
  EXPECT_EQ(extension_command_tip({"roll", ""}), "Run roll");
  EXPECT_EQ(extension_command_tip({"roll", "Rolls a die."}), "Rolls a die.");
}

}  // namespace
}  // namespace hv::code

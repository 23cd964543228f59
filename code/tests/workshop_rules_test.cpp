// The Workshop's rules without a window: the palette's match, the
// Explorer's tree, the problems list, local completion, the status text,
// the text edit's moves and undo, the viewport's guides and underlines,
// the change marks' fading and the trust prompt's names.

#include <gtest/gtest.h>

#include "code/view/change_marks.h"
#include "code/view/code_editor.h"
#include "code/view/text_edit.h"
#include "code/view/workshop_panels.h"
#include "code/view/workshop_rules.h"
#include "code/workspace/reply_records.h"

namespace hv::code {
namespace {

TEST(FuzzyScore, ScoresMatchedCharactersByTheirPlaceAndTheCandidatesLength) {
  const struct {
    const char* query;
    const char* candidate;
    std::optional<int32_t> score;
  } cases[] = {
      {"sav", "File: Save", 90},
      {"sav", "File: Save All", 89},
      {"gl", "scripts/game.luau", 52},
      {"GL", "scripts/game.luau", 52},  // capitals in the query fold
      {"gl", "SCRIPTS/GAME.LUAU", 52},  // and in the candidate
      {"", "anything", 0},
      {"  \t", "anything", 0},
      {"x", "", std::nullopt},
      {"", "", 0},
      {"zz", "scripts/game.luau", std::nullopt},
      {"ag", "game", std::nullopt},  // order matters
      {"é", "É", std::nullopt},      // only ASCII folds
  };
  for (const auto& c : cases) EXPECT_EQ(fuzzy_score(c.query, c.candidate), c.score) << c.query << " / " << c.candidate;
}

TEST(FuzzyScore, MatchesSortBestFirstAndKeepListOrderOnTies) {
  std::vector<std::string> labels;
  for (const WorkshopCommandRow& r : workshop_command_rows()) labels.emplace_back(r.label);
  const std::vector<PaletteMatch> sav = palette_matches("sav", labels);
  ASSERT_EQ(sav.size(), 2u);
  EXPECT_EQ(labels[sav[0].index], "File: Save");
  EXPECT_EQ(labels[sav[1].index], "File: Save All");
  // An empty query lists everything, in table order.
  const std::vector<PaletteMatch> all = palette_matches("", labels);
  ASSERT_EQ(all.size(), labels.size());
  for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i].index, i);
}

// The completion popup opens under its word, and above it only where the
// window ends before the list would and there is room above.
TEST(CompletionPopupTop, UnderTheWordOrAboveWhereTheWindowEnds) {
  struct Case {
    float below, word_top, height, bottom, top;
  } cases[] = {
      {120, 101, 100, 800, 120},  // room below
      {700, 681, 100, 800, 700},  // ends exactly at the window's bottom
      {760, 741, 100, 800, 639},  // past it: above the word's row
      {60, 41, 100, 120, 60},     // no room above either: under it
  };
  for (const Case& c : cases)
    EXPECT_EQ(completion_popup_top(c.below, c.word_top, c.height, c.bottom), c.top) << c.below;
}

// Sideways it starts at its word, and moves left only as far as keeps its
// right edge inside the window, never past the window's left edge.
TEST(CompletionPopupLeft, AtTheWordOrLeftOfItWhereTheWindowEnds) {
  struct Case {
    float word, width, right, left;
  } cases[] = {
      {100, 320, 1000, 100},  // room on the right
      {680, 320, 1000, 680},  // ends exactly at the window's right edge
      {900, 320, 1000, 680},  // past it: moved left by what would stick out
      {200, 320, 300, 0},     // a window narrower than the popup: at its left edge
      {0, 320, 1000, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(completion_popup_left(c.word, c.width, c.right), c.left) << c.word << " in " << c.right;
}

// The server's list for "lis" while it answers for what was typed since:
// an item the word no longer begins would replace the typed letters.
TEST(CompletionsStillMatching, KeepOnlyWhatTheTypedWordBegins) {
  const CompletionList listed{{{"list", "", std::nullopt},
                               {"net.Listener", "", std::nullopt},
                               {"listen", "func", std::nullopt},
                               {"Lister", "", "Lister()"}},
                              0,
                              3};
  struct Case {
    const char* typed;
    std::vector<std::string> left;  // labels, in order; empty: no list
    std::size_t selected = 0;
  } cases[] = {
      {"lis", {"list", "listen", "Lister"}, 2},
      {"liste", {"listen", "Lister"}, 1},
      {"LISTE", {"listen", "Lister"}, 1},
      {"Lister(", {"Lister"}},  // what is inserted counts, not the label
      {"listx", {}},
      {"net", {"net.Listener"}},
  };
  for (const Case& c : cases) {
    const std::optional<CompletionList> kept = completions_still_matching(listed, c.typed);
    std::vector<std::string> labels;
    if (kept)
      for (const CompletionItem& i : kept->items) labels.push_back(i.label);
    EXPECT_EQ(labels, c.left) << c.typed;
    if (kept) {
      EXPECT_EQ(kept->selected, c.selected) << c.typed;
      EXPECT_EQ(kept->start, 0u);
    }
  }
}

TEST(WorkshopCommands, TheTableHoldsEveryCommandOnceWithItsCaption) {
  std::set<WorkshopCommand> seen;
  for (const WorkshopCommandRow& r : workshop_command_rows()) EXPECT_TRUE(seen.insert(r.command).second) << r.label;
  EXPECT_EQ(seen.size(), std::size_t(kWorkshopCommandCount));
  EXPECT_EQ(workshop_command_rows()[0].caption, "Ctrl+S");
  EXPECT_EQ(workshop_command_rows()[16].label, "Game: Reload Project");
}

TEST(GoToLine, ReadsAnOptionalPlusAndDigitsOnly) {
  const struct {
    const char* text;
    std::optional<uint64_t> line;
  } cases[] = {{"12", 12},         {"+12", 12},       {" 7 ", 7},          {"-3", std::nullopt},
               {"3a", std::nullopt}, {"+", std::nullopt}, {"", std::nullopt}, {"99999999999999999999", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(parse_go_to_line(c.text), c.line) << c.text;
}

std::vector<ProjectFile> files_of(std::initializer_list<const char*> paths) {
  std::vector<ProjectFile> out;
  for (const char* p : paths) out.push_back({p, 0});
  return out;
}

std::vector<std::string> names_of(const std::vector<ExplorerRow>& rows) {
  std::vector<std::string> out;
  for (const ExplorerRow& r : rows) out.push_back(std::string(r.depth * 2, ' ') + r.name + (r.is_folder ? "/" : ""));
  return out;
}

TEST(ExplorerRows, FoldersComeFirstInCaseFreeOrderAndClosedFoldersHideTheirRows) {
  const auto files = files_of({"b.txt", "A/x.json", "a/y.json", "C.md"});
  EXPECT_EQ(names_of(build_explorer_rows(files, {})),
            (std::vector<std::string>{"A/", "  x.json", "a/", "  y.json", "b.txt", "C.md"}));
  // Closing a hides its rows; its sub-folders keep their own state.
  const auto deep = files_of({"a/b/c.luau", "a/d.luau", "e.luau"});
  EXPECT_EQ(names_of(build_explorer_rows(deep, {"a"})), (std::vector<std::string>{"a/", "e.luau"}));
  EXPECT_EQ(names_of(build_explorer_rows(deep, {"a/b"})),
            (std::vector<std::string>{"a/", "  b/", "  d.luau", "e.luau"}));
  const std::vector<ExplorerRow> rows = build_explorer_rows(deep, {"a/b"});
  EXPECT_EQ(rows[1].path, "a/b");
  EXPECT_FALSE(rows[1].expanded);
  EXPECT_TRUE(rows[0].expanded);
  EXPECT_EQ(rows[2].path, "a/d.luau");
}

TEST(ExplorerRows, TheMenusNewFileIsPrefilledWithTheRowsFolder) {
  const struct {
    ExplorerRow row;
    const char* prefill;
  } cases[] = {
      {{"boss.luau", "scripts/enemy/boss.luau", 2, false, false}, "scripts/enemy/"},
      {{"enemy", "scripts/enemy", 1, true, true}, "scripts/enemy/"},
      {{"game.json", "game.json", 0, false, false}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(new_file_prefill(c.row), c.prefill) << c.row.path;
}

TEST(Problems, NumberAfterWordReadsOnlyTheLastOccurrence) {
  const struct {
    const char* text;
    std::optional<uint64_t> number;
  } cases[] = {{"error at line 3, then line 7", 7},
               {"see line x, line 5", 5},
               {"line 5, then line x", std::nullopt},
               {"line:12", std::nullopt},
               {"Line 12", std::nullopt},
               {"line 99999999999999999999", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(number_after_word(c.text, "line "), c.number) << c.text;
}

TEST(Problems, GameErrorsArePlacedInListedFilesAndRepeatsAreDropped) {
  CodeWorkspace w;
  CodeDocument rust = CodeDocument::from_file_text("src/main.rs", "fn main() {}\n", 1, {});
  rust.problems.push_back({"undefined name x", 4, 2, 0, false});
  w.documents.push_back(rust);
  w.files = files_of({"scripts/game.luau", "src/main.rs"});
  w.game_problems = {"scripts/game.luau: line 12: attempt to call a nil value",
                     "src/main.rs: line 4: undefined name x here",
                     "boom at position 5",
                     "bad line 0, column 0",
                     "twice",
                     "twice"};
  w.server_failures[CodeLanguage::Rust] = "rust-analyzer was not found";
  w.server_failures[CodeLanguage::Go] = "gopls was not found";
  const std::vector<ProblemEntry> got = collect_problems(w);
  const std::vector<ProblemEntry> want = {
      {"undefined name x", "src/main.rs", 4, 2, false},
      {"line 12: attempt to call a nil value", "scripts/game.luau", 12, 1, false},
      {"boom at position 5", std::nullopt, 1, 1, false},
      {"bad line 0, column 0", std::nullopt, 1, 1, false},
      {"twice", std::nullopt, 1, 1, false},
      {"gopls was not found", std::nullopt, 1, 1, true},
      {"rust-analyzer was not found", std::nullopt, 1, 1, true},
  };
  EXPECT_EQ(got, want);
  // Without a file list the text stays whole, with no file.
  w.files.clear();
  w.documents.clear();
  w.server_failures.clear();
  w.game_problems = {"scripts/game.luau: line 12: attempt to call a nil value"};
  EXPECT_EQ(collect_problems(w), (std::vector<ProblemEntry>{
                                     {"scripts/game.luau: line 12: attempt to call a nil value", std::nullopt, 12, 1}}));
  w.game_problems.clear();
  EXPECT_TRUE(collect_problems(w).empty());
}

// The runtime places a script error as `[string "path"]:N:`: such an error
// goes to that script's line, whatever the words before the mark or in the
// text say, when the script is one of the project's files.
TEST(Problems, ScriptErrorsInTheRuntimesFormGoToTheirScriptsLine) {
  CodeWorkspace w;
  w.files = files_of({"scripts/spin.luau", "scripts/huge.luau"});
  const std::string running =
      "scripts/spin.luau (entity 3 spinner): [string \"scripts/spin.luau\"]:8: attempt to index local 'broken' (a "
      "nil value)\nstack traceback:\n[string \"scripts/spin.luau\"]:8 function update";
  w.game_problems = {
      running,
      "scripts/huge.luau: [string \"scripts/huge.luau\"]:201: function at line 1 has more than 200 local variables",
      "extensions/tools/a.luau: [string \"extensions/tools/a.luau\"]:3: boom",
  };
  EXPECT_EQ(collect_problems(w),
            (std::vector<ProblemEntry>{
                {running, "scripts/spin.luau", 8, 1, false},
                {"[string \"scripts/huge.luau\"]:201: function at line 1 has more than 200 local variables",
                 "scripts/huge.luau", 201, 1, false},
                // A script that is not a project file keeps the general rule.
                {"extensions/tools/a.luau: [string \"extensions/tools/a.luau\"]:3: boom", std::nullopt, 1, 1, false},
            }));
}

std::vector<std::string> labels_of(const std::optional<CompletionList>& list) {
  std::vector<std::string> out;
  if (list)
    for (const CompletionItem& i : list->items) out.push_back(i.label);
  return out;
}

TEST(LocalCompletion, OpensFromTwoCharactersOrOneWhenAskedAndPutsTheApiFirst) {
  const std::vector<ApiEntry> api = {{"spawn_entity", "", "property"}, {"spin", "spin(x)", "method"},
                                     {"spawn", "spawn(desc)", "function"}, {"sp", "", "function"}};
  const std::string text = "local speed = 1\nspeedy = Speaker\nsp";
  const std::size_t end = text.size();
  EXPECT_FALSE(local_completions("local s", 7, CodeLanguage::Luau, api, false)) << "one letter opens nothing";
  EXPECT_EQ(labels_of(local_completions(text, end, CodeLanguage::Luau, api, false)),
            (std::vector<std::string>{"sp", "spawn", "spin", "spawn_entity", "speed", "speedy", "Speaker"}));
  // Plain text has no API; a word of two characters is never offered.
  EXPECT_EQ(labels_of(local_completions("ab abc abcd\nab", 14, CodeLanguage::PlainText, api, false)),
            (std::vector<std::string>{"abc", "abcd"}));
  // One letter with Ctrl+Space; after a space nothing.
  EXPECT_EQ(labels_of(local_completions("speed s", 7, CodeLanguage::PlainText, {}, true)),
            (std::vector<std::string>{"speed"}));
  EXPECT_FALSE(local_completions("speed ", 6, CodeLanguage::PlainText, {}, true));
  // The only candidate equal to the prefix closes; words starting with a digit are not words.
  EXPECT_FALSE(local_completions("speed\nspeed", 11, CodeLanguage::PlainText, {}, false));
  EXPECT_FALSE(local_completions("1abc\nab", 7, CodeLanguage::PlainText, {}, false));
  // At most eight; accented letters match exactly.
  std::string many;
  for (int i = 0; i < 12; ++i) many += "word" + std::to_string(i) + " ";
  EXPECT_EQ(labels_of(local_completions(many + "wo", many.size() + 2, CodeLanguage::PlainText, {}, false)).size(),
            kMaxCompletions);
  EXPECT_FALSE(local_completions("Élan\nél", 7, CodeLanguage::PlainText, {}, false));
  // Typed inside a word, the whole word is not offered, from the text or
  // the API: taking it would put its rest in twice. Other words still are.
  EXPECT_EQ(labels_of(local_completions("spawner\nsp spin", 13, CodeLanguage::Luau, api, false)),
            (std::vector<std::string>{"sp", "spawn", "spawn_entity", "spawner"}));
  EXPECT_EQ(labels_of(local_completions("spawn\nspawner", 8, CodeLanguage::Luau, api, false)),
            (std::vector<std::string>{"sp", "spawn", "spin", "spawn_entity"}));
}

TEST(StatusText, CountsLinesAndColumnsInCharactersAndTheSelection) {
  EXPECT_EQ(position_text("", 0, 0), "Ln 1, Col 1");
  EXPECT_EQ(position_text("ab\ncd", 3, 3), "Ln 2, Col 1");
  EXPECT_EQ(position_text("ab\ncd", 6, 3), "Ln 2, Col 1 (3 selected)");
  EXPECT_EQ(position_text("é\tx", 2, 2), "Ln 1, Col 3");
}

// An edit of the text edit applied to a text.
std::string applied(std::string_view text, const TextEdit& e) {
  TextRope rope(text);
  EXPECT_TRUE(rope.apply(e.op));
  return rope.str();
}

// Up and Down aim for the column they left from, through a shorter line;
// once the caret went elsewhere (typed text, a click, Home) they aim from
// where it is.
TEST(TextEdit, TheColumnUpAndDownAimForIsWhereTheCaretWas) {
  struct Case {
    const char* what;
    std::string after;  // the text once the caret went elsewhere
    uint64_t moved_to;  // where it went, on the short line
    uint64_t lands;     // the caret after Down
  };
  // From column 8 of the first line, Down to the short line's end (column 2).
  const Case cases[] = {
      {"nothing between", "abcdefghij\nab\nabcdefghij", 13, 22},
      {"two letters typed", "abcdefghij\nabzz\nabcdefghij", 15, 20},
      {"a click on the line's start", "abcdefghij\nab\nabcdefghij", 11, 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TextEditState s;
    s.anchor = s.head = 8;
    move_caret(TextRope("abcdefghij\nab\nabcdefghij"), s, CaretMove::Down, false);
    ASSERT_EQ(s.head, 13u);
    s.anchor = s.head = c.moved_to;
    move_caret(TextRope(c.after), s, CaretMove::Down, false);
    EXPECT_EQ(s.head, c.lands);
  }
}

TEST(TextEdit, MovesTypingAndErasingWorkOnCharacters) {
  const TextRope text("local x = 1\n    foo(bar)\nend");
  TextEditState s;
  s.anchor = s.head = 3;
  move_caret(text, s, CaretMove::Down, false);
  EXPECT_EQ(s.head, 15u);
  move_caret(text, s, CaretMove::Down, false);
  EXPECT_EQ(s.head, 28u) << "the column is clamped to the shorter line";
  move_caret(text, s, CaretMove::Up, false);
  EXPECT_EQ(s.head, 15u) << "and comes back to where it was going";
  move_caret(text, s, CaretMove::LineStart, false);
  EXPECT_EQ(s.head, 16u) << "Home goes to the first non-blank character";
  move_caret(text, s, CaretMove::LineStart, false);
  EXPECT_EQ(s.head, 12u) << "and from there to the line's start";
  move_caret(text, s, CaretMove::WordRight, true);
  EXPECT_EQ(s.head, 19u);
  EXPECT_EQ(s.anchor, 12u);
  EXPECT_EQ(selected_text(text, s.anchor, s.head), "    foo");
  move_caret(text, s, CaretMove::Left, false);
  EXPECT_EQ(s.head, 12u) << "Left over a selection goes to its start";
  move_caret(text, s, CaretMove::TextEnd, false);
  EXPECT_EQ(s.head, 28u);
  move_caret(text, s, CaretMove::WordLeft, false);
  EXPECT_EQ(s.head, 25u);

  const TextRope hello("héllo");
  const TextEdit typed = type_text(hello, 1, 2, "e");
  EXPECT_EQ(applied("héllo", typed), "hello");
  EXPECT_EQ(typed.head, 2u);
  ASSERT_TRUE(erase_back(hello, 2, 2));
  EXPECT_EQ(applied("héllo", *erase_back(hello, 2, 2)), "hllo");
  EXPECT_EQ(erase_back(hello, 2, 2)->head, 1u);
  EXPECT_FALSE(erase_back(TextRope("ab"), 0, 0)) << "nothing before the caret";
  EXPECT_FALSE(erase_forward(TextRope("ab"), 2, 2)) << "nothing after it";
  EXPECT_EQ(applied("héllo", *erase_forward(hello, 1, 1)), "hllo");
  // Typing costs the characters it replaces: the edit keeps the rest.
  EXPECT_EQ(type_text(TextRope(std::string(100'000, 'a')), 50'000, 50'000, "b").op.parts().size(), 3u);
}

TEST(TextEdit, ADoubleClickSelectsAWordAndCtrlErasesByWords) {
  const TextRope text("local bar_2 = foo(x)  -- é\nend");
  const struct {
    uint64_t at;
    const char* selects;
  } clicks[] = {
      {0, "local"}, {3, "local"}, {7, "bar_2"}, {11, " "},  {13, " "},
      {17, "("},    {21, "  "},   {24, " "},    {25, "é"},  {26, "é"},  // the line's end: what ends there
      {27, "end"},  {30, "end"},
  };
  for (const auto& c : clicks) {
    const auto [first, last] = word_at(text, c.at);
    EXPECT_EQ(selected_text(text, first, last), c.selects) << c.at;
  }
  EXPECT_EQ(word_at(TextRope(""), 0), (std::pair<uint64_t, uint64_t>{0, 0}));
  // Ctrl+Backspace and Ctrl+Delete with no selection: to the next word's edge.
  const TextRope line("local bar_2 = 1");
  EXPECT_EQ(applied("local bar_2 = 1", *erase_back(line, 11, 11, true)), "local  = 1");
  EXPECT_EQ(applied("local bar_2 = 1", *erase_forward(line, 5, 5, true)), "local = 1");
  EXPECT_EQ(applied("local bar_2 = 1", *erase_back(line, 1, 3, true)), "lal bar_2 = 1") << "a selection goes alone";
  EXPECT_FALSE(erase_back(line, 0, 0, true));
}

TEST(TextEdit, TheBracketAtTheCaretIsMatchedFirstWithinReach) {
  EXPECT_EQ(bracket_pair(TextRope("f(a)(b)"), 4), (std::pair<uint64_t, uint64_t>{4, 6}));
  EXPECT_EQ(bracket_pair(TextRope("f(a)(b)"), 7), (std::pair<uint64_t, uint64_t>{6, 4}));
  EXPECT_EQ(bracket_pair(TextRope("{[(é)]}"), 0), (std::pair<uint64_t, uint64_t>{0, 6}));
  EXPECT_EQ(bracket_pair(TextRope("((x)"), 0), std::nullopt);
  EXPECT_EQ(bracket_pair(TextRope("abc"), 1), std::nullopt);
  const TextRope far("(" + std::string(30'000, 'x') + ")");
  EXPECT_EQ(bracket_pair(far, 0), std::nullopt) << "a partner beyond reach is not looked for";
  EXPECT_EQ(bracket_pair(far, 0, 40'000), (std::pair<uint64_t, uint64_t>{0, 30'001}));
}

TEST(Viewport, IndentGuidesUnderlinesAndTheGutterWidth) {
  EXPECT_EQ(indent_guide_columns(std::string(9, ' ') + "x"), (std::vector<uint64_t>{4, 8}));
  EXPECT_TRUE(indent_guide_columns("    x").empty());
  EXPECT_TRUE(indent_guide_columns("\t\tx").empty());
  EXPECT_TRUE(indent_guide_columns("          ").empty());
  const struct {
    const char* line;
    uint64_t column, length;
    std::pair<uint64_t, uint64_t> range;
  } cases[] = {{"foo_bar(x)", 4, 0, {0, 7}}, {"foo bar", 3, 0, {0, 3}}, {"  x", 0, 0, {0, 1}}, {"abcdef", 1, 3, {1, 4}}};
  for (const auto& c : cases) EXPECT_EQ(underline_range(c.line, c.column, c.length), c.range) << c.line;
  const float cw = 8;
  EXPECT_EQ(gutter_width(1, cw), 3 * cw + 40);
  EXPECT_EQ(gutter_width(999, cw), 3 * cw + 40);
  EXPECT_EQ(gutter_width(1000, cw), 4 * cw + 40);
}

TEST(ChangeMarkLook, FadeInTheLastTwoSecondsAndTagBelowOnlyOnTheTopRow) {
  EXPECT_EQ(mark_fade(0), 1.0f);
  EXPECT_EQ(mark_fade(18), 1.0f);
  EXPECT_EQ(mark_fade(19), 0.5f);
  EXPECT_EQ(mark_fade(20), std::nullopt);
  EXPECT_EQ(mark_fade(-3), 1.0f) << "a time ahead counts as now";
  EXPECT_TRUE(tag_below_row(10, 10));
  EXPECT_FALSE(tag_below_row(11, 10));
  EXPECT_DOUBLE_EQ(mark_repaint_after(3.0, true), 0.25);
  EXPECT_NEAR(mark_repaint_after(0.5, false), 0.03, 1e-9);
  EXPECT_DOUBLE_EQ(mark_repaint_after(0.525, false), 0.016);
}

TEST(TrustPrompt, NamesTheServersOfTheOpenFilesAndTheRootsFolder) {
  CodeWorkspace w;
  w.documents.push_back(CodeDocument::from_file_text("tools/a.rs", "", 1, {}));
  w.documents.push_back(CodeDocument::from_file_text("tools/b.go", "", 1, {}));
  w.documents.push_back(CodeDocument::from_file_text("tools/c.rs", "", 1, {}));
  EXPECT_EQ(trust_server_names(w), "gopls and rust-analyzer");
  EXPECT_EQ(root_folder_name("/home/me/My Game/"), "My Game");
  EXPECT_EQ(root_folder_name("C:\\games\\x"), "x");
  EXPECT_EQ(root_folder_name("C:\\"), "");
  EXPECT_EQ(root_folder_name("/a/.."), "");
  w.root = "/g";
  EXPECT_FALSE(root_is_trusted(w));
  w.trusted_folders = {"/g"};
  EXPECT_TRUE(root_is_trusted(w));
}

TEST(Dialogs, NoteHeadingsAndWhatANoteNeedsToBeSaved) {
  EXPECT_EQ(note_heading("scripts/a.luau", 12, 15), "scripts/a.luau  12-15");
  EXPECT_EQ(note_heading("scripts/a.luau", 3, 3), "scripts/a.luau  3");
  EXPECT_FALSE(note_savable("  \n\t "));
  EXPECT_TRUE(note_savable(" x "));
}

}  // namespace
}  // namespace hv::code

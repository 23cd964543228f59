// The line commands against the cases their rules were written for: text
// and selection in, text and selection out.

#include "code/text/line_commands.h"

#include <gtest/gtest.h>

#include <functional>

#include "code/workspace/document.h"

namespace hv::code {

// Runs the line commands as functions from text, anchor and head to an optional EditResult and
// compares the whole result, so a misplaced selection fails as surely as a wrong text. Small
// wrappers bring the commands to one signature, which lets a single table drive them. The tests
// after it check the steps underneath: which lines a selection covers, and how positions move
// through a list of edits. The last one runs commands on a CodeDocument, where version, edit time
// and dirty flag must follow the result. PrintTo stands in the type's own namespace because gtest
// finds it there by argument-dependent lookup.
void PrintTo(const EditResult& r, std::ostream* os) {
  *os << "{\"" << r.text << "\", " << r.anchor << ", " << r.head << "}";
}

namespace {

using Op = std::function<std::optional<EditResult>(std::string_view, uint64_t, uint64_t)>;

// One row of the table. The expected value nullopt means that the command has no result, which
// differs from an EditResult holding the unchanged text, as the select rows expect.
struct LineCase {
  const char* what;
  Op op;
  std::string_view text;
  // Offsets into the text in characters, not bytes: in the row with two letters of two bytes each,
  // 2 is the end of the text.
  uint64_t anchor, head;
  std::optional<EditResult> expected;
};

// A command with a further argument does not fit this signature; it gets a function that binds the
// argument first, as comment, duplicate and move do.
const Op kIndent = [](std::string_view t, uint64_t a, uint64_t h) { return indent_lines(t, a, h); };
const Op kOutdent = [](std::string_view t, uint64_t a, uint64_t h) { return outdent_lines(t, a, h); };
const Op kEnter = [](std::string_view t, uint64_t a, uint64_t h) { return newline_with_indent(t, a, h); };
const Op kDelete = [](std::string_view t, uint64_t a, uint64_t h) { return delete_lines(t, a, h); };
const Op kSelect = [](std::string_view t, uint64_t a, uint64_t h) { return select_lines(t, a, h); };
// The language is captured by value, so the returned Op stays valid after this call has ended.
Op comment(CodeLanguage l) {
  return [l](std::string_view t, uint64_t a, uint64_t h) { return toggle_line_comment(t, l, a, h); };
}
Op duplicate(bool down) {
  return [down](std::string_view t, uint64_t a, uint64_t h) { return duplicate_lines(t, down, a, h); };
}
// With down set the block trades places with the line after it, otherwise with the line before.
// Moving "cd" up over "ab" takes the selection 4..5 to 1..2, back by the three characters of "ab"
// and its line feed.
Op move(bool down) {
  return [down](std::string_view t, uint64_t a, uint64_t h) { return move_lines(t, down, a, h); };
}

// Selections must follow the text they stood on. Outdenting "    x\n    y" with 2 and 8 removes
// four spaces from each line: 2 lay inside the first removal and becomes 0, while 8 loses the
// first four and then falls back to the second line's new start, 2.
TEST(LineCommands, EachOperationOnItsEdgeCases) {
  // Enter at 9 in "    f() {}" writes a line feed and eight spaces, the line's own four plus one
  // unit, so the caret is at 9 + 1 + 8 = 18 and the closing brace gets a line at the old
  // indentation. Commenting "  a\n    b" puts the prefix at column 2 of both lines, the smaller
  // indentation, and the head moves from 8 by two prefixes of three characters to 14.
  const LineCase cases[] = {
      {"tab at column 5 pads to 8", kIndent, "abcde", 5, 5, EditResult{"abcde   ", 8, 8}},
      {"tab at column 8 inserts four", kIndent, "abcdefgh", 8, 8, EditResult{"abcdefgh    ", 12, 12}},
      {"tab over two selected characters", kIndent, "abcdef", 1, 3, EditResult{"a   def", 4, 4}},
      {"tab counts characters, not bytes", kIndent, "\xC3\xA9\xC3\xA9", 2, 2, EditResult{"\xC3\xA9\xC3\xA9  ", 4, 4}},
      {"tab over three lines skips the empty middle", kIndent, "a\n\nb", 0, 4, EditResult{"    a\n\n    b", 4, 12}},
      {"tab to the start of the line two below indents two lines", kIndent, "a\nb\nc", 0, 4,
       EditResult{"    a\n    b\nc", 4, 12}},
      {"shift+tab removes one tab only", kOutdent, "\t  x", 3, 3, EditResult{"  x", 2, 2}},
      {"shift+tab removes at most four spaces", kOutdent, "      x", 7, 7, EditResult{"  x", 3, 3}},
      {"shift+tab counts only leading spaces", kOutdent, " \tx", 3, 3, EditResult{"\tx", 2, 2}},
      {"a position inside removed spaces goes to the line start", kOutdent, "    x\n    y", 2, 8,
       EditResult{"x\ny", 0, 2}},
      {"enter between braces opens a middle line", kEnter, "    f() {}", 9, 9,
       EditResult{"    f() {\n        \n    }", 18, 18}},
      {"enter after an opening bracket goes one unit deeper", kEnter, "  call(x", 7, 7,
       EditResult{"  call(\n      x", 14, 14}},
      {"enter inside the indentation repeats what is left of the caret", kEnter, "    x", 2, 2,
       EditResult{"  \n    x", 5, 5}},
      {"enter replaces the selection", kEnter, "ab cd", 2, 3, EditResult{"ab\ncd", 3, 3}},
      {"toggle comment in JSON does nothing", comment(CodeLanguage::Json), "{}", 0, 0, std::nullopt},
      {"toggle comment in Markdown does nothing", comment(CodeLanguage::Markdown), "x", 0, 0, std::nullopt},
      {"toggle comment in plain text does nothing", comment(CodeLanguage::PlainText), "x", 0, 0, std::nullopt},
      {"comment lines up at the shallowest indentation", comment(CodeLanguage::Rust), "  a\n    b", 0, 8,
       EditResult{"  // a\n  //   b", 0, 14}},
      {"uncomment gives both lines back", comment(CodeLanguage::Rust), "  // a\n  //   b", 0, 14,
       EditResult{"  a\n    b", 0, 8}},
      {"uncomment removes at most one space", comment(CodeLanguage::Luau), "--  x", 0, 0, EditResult{" x", 0, 0}},
      {"blank lines are left out of a comment", comment(CodeLanguage::Toml), "a\n\nb", 0, 4,
       EditResult{"# a\n\n# b", 2, 8}},  // a caret at an insertion point moves behind it
      {"an already commented line gets a second prefix", comment(CodeLanguage::Go), "// a\nb", 0, 6,
       EditResult{"// // a\n// b", 3, 12}},
      {"delete the last line without a final feed", kDelete, "ab\ncd", 4, 4, EditResult{"ab", 0, 0}},
      {"delete the first line", kDelete, "ab\ncd", 1, 1, EditResult{"cd", 0, 0}},
      {"delete the only line", kDelete, "ab", 1, 1, EditResult{"", 0, 0}},
      {"delete lines in the middle", kDelete, "a\nb\nc\n", 2, 2, EditResult{"a\nc\n", 2, 2}},
      {"select lines ends at the next line's start", kSelect, "ab\ncd\nef", 4, 4, EditResult{"ab\ncd\nef", 3, 6}},
      {"select lines again selects the same lines", kSelect, "ab\ncd\nef", 3, 6, EditResult{"ab\ncd\nef", 3, 6}},
      {"duplicate down lands on the copy", duplicate(true), "ab\ncd", 1, 1, EditResult{"ab\nab\ncd", 4, 4}},
      {"duplicate up stays on the upper block", duplicate(false), "ab\ncd", 1, 1, EditResult{"ab\nab\ncd", 1, 1}},
      {"move down swaps with the next line", move(true), "ab\ncd\nef", 1, 1, EditResult{"cd\nab\nef", 4, 4}},
      {"move up swaps with the line before", move(false), "ab\ncd\nef", 4, 5, EditResult{"cd\nab\nef", 1, 2}},
      {"move up on the first line", move(false), "ab\ncd", 1, 1, std::nullopt},
      {"move down on the last line", move(true), "ab\ncd", 4, 4, std::nullopt},
  };
  // EXPECT_EQ lets the remaining rows run after a failure, and the row's description tells which
  // one failed. An empty optional equals only another empty one, so returning unchanged text where
  // no result is expected fails too.
  for (const LineCase& c : cases) EXPECT_EQ(c.op(c.text, c.anchor, c.head), c.expected) << c.what;
}

TEST(LineCommands, LineSpanTakesWholeLines) {
  // The expected span holds the first and last line, counted from 0, then the start and end
  // offsets. The end includes the last line's feed where there is one.
  struct SpanCase {
    std::string_view text;
    uint64_t a, b;
    LineSpan expected;
  };
  const SpanCase cases[] = {
      {"ab\ncd\nef", 1, 1, {0, 0, 0, 3}}, {"ab\ncd\nef", 1, 3, {0, 0, 0, 3}},  // ends at the start of line 1: not taken
      {"ab\ncd\nef", 3, 3, {1, 1, 3, 6}},  // a caret at a line's start is on that line
      {"ab\ncd\nef", 7, 2, {0, 2, 0, 8}}, {"ab\n", 3, 3, {1, 1, 3, 3}},       {"ab", 9, 9, {0, 0, 0, 2}},
  };
  for (const SpanCase& c : cases) EXPECT_EQ(line_span(c.text, c.a, c.b), c.expected) << c.text << " " << c.a;
  EXPECT_EQ(leading_whitespace_len(" \t x"), 3u);
  EXPECT_EQ(leading_whitespace_len("\xC2\xA0x"), 0u);  // no-break space is not indentation
}

TEST(LineCommands, MapThroughEditsMovesPositionsByWhatCameBefore) {
  const std::string_view text = "abcd\nefgh";
  const std::vector<LineEdit> edits = {{"XY", 0, 1, 0}, {"", 0, 3, 1}, {"Z", 1, 1, 2}};
  struct MapCase {
    uint64_t p, expected;
  };
  const MapCase cases[] = {
      {0, 0},  // before every edit
      {1, 3},  // at an insertion point: behind the inserted text
      {2, 4},  // after the insertion
      {3, 5},  // at the start of a removal: it stays
      {4, 5},  // after the removed "d"
      {6, 7},  // at the replaced range's start
      {7, 8},  // inside the replaced characters: behind the inserted "Z"
      {9, 9},  // past both
  };
  // Position 6 gains two characters from "XY" and loses one with "d", giving 7. Position 9 also
  // passes the replacement of "fg" by "Z", which takes one more, and so ends at 9 again.
  for (const MapCase& c : cases) EXPECT_EQ(map_through_edits(text, c.p, edits), c.expected) << c.p;
  // The anchor is given behind the head, and applying the edits must keep them that way round: 7
  // becomes 8 and 2 becomes 4, the same values as in the table.
  const EditResult applied = apply_line_edits(text, edits, 7, 2);
  EXPECT_EQ(applied.text, "aXYbc\neZh");
  EXPECT_EQ(applied.anchor, 8u);
  EXPECT_EQ(applied.head, 4u);
  // A removal that swallows a position never takes it below zero.
  EXPECT_EQ(map_through_edits("    x", 2, std::vector<LineEdit>{{"", 0, 0, 4}}), 0u);
}

TEST(LineCommands, ACommandWithoutAResultLeavesTheDocumentAlone) {
  // The two instants differ so that a command which wrongly stamps the document shows up in
  // edited_at.
  const CodeInstant t0{}, t1 = t0 + std::chrono::seconds(5);
  struct NoResult {
    const char* path;
    std::string_view text;
    LineCommand command;
    uint64_t anchor, head;
  };
  // One row for each reason to have no result: a language without line comments, the first line
  // moving up and the last line moving down.
  const NoResult cases[] = {
      {"a.json", "{\n}", LineCommand::ToggleComment, 0, 1},
      {"a.luau", "x\ny", LineCommand::MoveUp, 0, 1},
      {"a.luau", "x\ny", LineCommand::MoveDown, 2, 3},
  };
  for (const NoResult& c : cases) {
    CodeDocument doc = CodeDocument::from_file_text(c.path, c.text, 7, t0);
    // The selection is set before the command runs, and differs at its two ends, so a collapsed or
    // swapped selection would be noticed below.
    doc.anchor = c.anchor;
    doc.head = c.head;
    EXPECT_FALSE(run_line_command(doc, c.command, t1)) << c.path;
    EXPECT_EQ(doc.text, c.text);
    EXPECT_EQ(doc.version, 1u);
    EXPECT_EQ(doc.edited_at, t0);
    EXPECT_EQ(doc.anchor, c.anchor);
    EXPECT_EQ(doc.head, c.head);
    EXPECT_FALSE(doc.dirty);
  }
  // With a result the text, version, time and dirty flag follow; one that
  // only moves the selection keeps the version.
  CodeDocument doc = CodeDocument::from_file_text("a.luau", "x\ny", 7, t0);
  EXPECT_TRUE(run_line_command(doc, LineCommand::MoveDown, t1));
  EXPECT_EQ(doc.text, "y\nx");
  EXPECT_EQ(doc.version, 2u);
  EXPECT_EQ(doc.edited_at, t1);
  EXPECT_EQ(doc.head, 2u);
  EXPECT_TRUE(doc.dirty);
  // The dirty flag depends on comparison with the saved text. This second move is another edit and
  // raises the version to 3, yet it restores "x\ny" and so clears the flag.
  EXPECT_TRUE(run_line_command(doc, LineCommand::MoveUp, t1));
  EXPECT_FALSE(doc.dirty) << "back to the saved text";
  // Selecting lines returns true although the text stays the same, because the selection changes:
  // it now covers "x" and its feed, 0 to 2.
  EXPECT_TRUE(run_line_command(doc, LineCommand::SelectLines, t1));
  EXPECT_EQ(doc.version, 3u);
  EXPECT_EQ(doc.anchor, 0u);
  EXPECT_EQ(doc.head, 2u);
}

}  // namespace
}  // namespace hv::code

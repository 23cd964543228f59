// Positions, diagnostics and completions between the editor and a server,
// as tables of the cases their rules were written for.

#include <gtest/gtest.h>

#include "code/text/text_rope.h"

#include "code/lsp/completion_items.h"
#include "code/lsp/diagnostics.h"
#include "code/lsp/positions.h"
#include "code/text/words.h"
#include "workspace_fixture.h"

namespace hv::code {
namespace {

using test::json_of;

// Checks the translations between a language server's view of a file and the editor's. A server
// counts lines from 0 and characters in the units of its encoding, on the line as it is on disk;
// the editor shows lines and columns from 1, counts whole characters and may hold four spaces for
// a disk tab. Positions come in through one function for a single position and one for many, which
// must agree, and the caret goes out through the reverse. Diagnostics and completion items are
// first parsed leniently from JSON and then turned into problems or ranked. The word lookup at the
// end is tested on text alone.
TEST(LspPositions, ServerPositionsBecomeEditorColumns) {
  struct Case {
    const char* name;
    const char* text;
    // When set, each full group of four leading spaces stands for one tab on disk. Six spaces are
    // then a tab and two spaces, three units to the server.
    bool keep_tabs;
    uint64_t line, character;
    // The editor's line and column, both counted from 1.
    std::pair<uint64_t, uint64_t> at;
  };
  // The editor text of a file that keeps tabs has four spaces a tab.
  const Case cases[] = {
      {"two tabs, character 2", "x\n        foo()", true, 1, 2, {2, 9}},
      {"two tabs, character 3", "x\n        foo()", true, 1, 3, {2, 10}},
      {"inside the first tab", "        foo()", true, 0, 1, {1, 5}},
      {"a tab and two spaces", "      x", true, 0, 2, {1, 6}},
      {"after a tab and two spaces", "      xy", true, 0, 4, {1, 8}},
      {"spaces kept as spaces", "        foo()", false, 0, 2, {1, 3}},
      {"a surrogate pair counts whole", "a😀b", false, 0, 3, {1, 3}},
      {"inside a surrogate pair", "a😀b", false, 0, 2, {1, 3}},
      {"before the pair", "a😀b", false, 0, 1, {1, 2}},
      {"past the line's end", "abc\ndef", false, 0, 99, {1, 4}},
      {"past the last line", "abc", false, 5, 3, {6, 1}},
      {"a character of two bytes counts once", "äb", false, 0, 1, {1, 2}},
  };
  // Two tabs and character 3 give eight columns plus the "f", so column 10. A position between the
  // halves of a surrogate pair goes behind the character: 2 and 3 in the emoji row both give
  // column 3. A character past the line's end stops at the end, while a line past the last one
  // keeps its number and gets column 1.
  for (const Case& c : cases)
    EXPECT_EQ(server_position_to_column(TextRope(c.text), c.keep_tabs, c.line, c.character), c.at) << c.name;
}

TEST(LspPositions, ManyPositionsAtOnceAreEachPositionAlone) {
  // Tabs kept or not, characters of two and four bytes and of two UTF-16
  // units, a line over several of the rope's leaves, and enough lines for a
  // far jump between two asked for.
  std::string text = "package x\n        caf\xC3\xA9 := \"😀😀\"\n      a😀b\n" + std::string(5000, 'w') + "\xC3\xA9x\n";
  for (int i = 0; i < 2000; ++i) text += "    line " + std::to_string(i) + " \xC3\xA9😀\n";
  // There is no final line feed, so the last line has text of its own to convert.
  text += "        last";
  const TextRope rope(text);
  // Counted from 0: four opening lines, 2000 from the loop and this last one make it 2004. The
  // table uses it to ask for the last line and the one just past it.
  const uint64_t last = rope.lines() - 1;
  // Unsorted, with repeats, out-of-range lines and characters.
  const std::vector<ServerPosition> positions = {
      {1, 2},    {0, 0},      {3, 5001},   {1, 9},          {last, 3},    {2, 1},     {2, 3},   {1000, 11},
      {4, 0},    {last + 1, 4}, {3, 4999}, {1, 1u << 30},   {2, 4},       {5, 12},    {0, 99},  {1 << 20, 0},
      {1000, 12}, {1000, 13}, {3, 0},      {1, 12},         {last, 99},   {7, 2},     {1999, 3}, {0, 0},
  };
  // Tabs and encoding both change how many units a line has, so all six combinations are compared.
  for (const bool keep_tabs : {false, true})
    for (const PositionEncoding encoding : {PositionEncoding::Utf16, PositionEncoding::Utf8, PositionEncoding::Utf32}) {
      // Results must stand in the order asked for, not in line order: entry i belongs to
      // positions[i], repeats included.
      const auto all = server_positions_to_columns(rope, keep_tabs, positions, encoding);
      // An ASSERT, because the loop below indexes the result by the positions' count.
      ASSERT_EQ(all.size(), positions.size());
      for (std::size_t i = 0; i < positions.size(); ++i)
        EXPECT_EQ(all[i], server_position_to_column(rope, keep_tabs, positions[i].line, positions[i].character, encoding))
            << "line " << positions[i].line << " character " << positions[i].character << " tabs " << keep_tabs
            << " encoding " << int(encoding);
    }
  EXPECT_TRUE(server_positions_to_columns(rope, false, {}).empty());
  // The diagnostics' own conversion, their order kept and information left out.
  std::vector<LspDiagnostic> list;
  // Neighbouring positions become start and end, so the 24 positions make 23 ranges, some of them
  // reversed or over several lines. The severity cycles through 1, 2 and 3, and every third
  // diagnostic is information that has to be dropped.
  for (std::size_t i = 0; i + 1 < positions.size(); ++i)
    list.push_back({"m" + std::to_string(i), positions[i].line, positions[i].character, positions[i + 1].line,
                    positions[i + 1].character, i % 3 + 1});
  std::vector<CodeProblem> one_by_one;
  // The single conversion returns nothing for a diagnostic that is not shown, so the expected list
  // keeps only errors and warnings, in their order.
  for (const LspDiagnostic& d : list)
    if (auto p = lsp_diagnostic_to_problem(d, rope, true)) one_by_one.push_back(*p);
  EXPECT_EQ(lsp_diagnostics_to_problems(list, rope, true), one_by_one);
}

TEST(LspPositions, AServerThatChoseBytesOrCharactersIsAnsweredInThem) {
  // One, four and two bytes in UTF-8, but one, two and one units in UTF-16, so the same caret
  // gives a different number in each encoding.
  const TextRope text("a😀é\n        x");
  struct Case {
    PositionEncoding encoding;
    uint64_t character;
    std::pair<uint64_t, uint64_t> at;  // of line 0
  };
  // Column 3 is behind the emoji: 1 + 4 = 5 bytes, 1 + 1 = 2 characters or 1 + 2 = 3 UTF-16 units.
  // Byte 3 lies inside the emoji and also goes behind it.
  for (const Case& c : {Case{PositionEncoding::Utf8, 5, {1, 3}}, Case{PositionEncoding::Utf8, 3, {1, 3}},
                        Case{PositionEncoding::Utf32, 2, {1, 3}}, Case{PositionEncoding::Utf16, 3, {1, 3}}})
    EXPECT_EQ(server_position_to_column(text, false, 0, c.character, c.encoding), c.at) << int(c.encoding);
  EXPECT_EQ(caret_to_server_position(text, false, 3, PositionEncoding::Utf8), (ServerPosition{0, 7}));
  EXPECT_EQ(caret_to_server_position(text, false, 3, PositionEncoding::Utf32), (ServerPosition{0, 3}));
  EXPECT_EQ(caret_to_server_position(text, false, 3, PositionEncoding::Utf16), (ServerPosition{0, 4}));
  EXPECT_EQ(caret_to_server_position(text, true, 13, PositionEncoding::Utf8), (ServerPosition{1, 3}))
      << "two tabs and the x, in bytes of the disk line";
}

TEST(LspPositions, TheCaretGoesOutInDiskUnits) {
  struct Case {
    const char* name;
    const char* text;
    bool keep_tabs;
    // The caret as an offset from the start of the whole editor text, in characters and with line
    // feeds counted.
    uint64_t head;
    ServerPosition at;
  };
  const Case cases[] = {
      {"start", "abc", false, 0, {0, 0}},
      {"second line", "ab\ncd", false, 4, {1, 1}},
      {"after two tabs", "x\n        foo", true, 12, {1, 4}},
      {"inside the indentation", "x\n        foo", true, 7, {1, 2}},
      {"indentation kept as spaces", "        foo", false, 9, {0, 9}},
      {"after an emoji", "😀x", false, 1, {0, 2}},
      {"past the end", "ab", false, 9, {0, 2}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(caret_to_server_position(TextRope(c.text), c.keep_tabs, c.head), c.at) << c.name;
}

TEST(LspDiagnostics, OnlyErrorsAndWarningsOfTheirFirstLine) {
  // The elements cover missing, mistyped and out-of-range fields, since one odd element must not
  // cost the others. The severity 257 would read as 1, an error, if it were cut to a byte.
  const json::Value list = json_of(R"([
    {"message": "expected semicolon\nhelp: add one", "severity": 1,
     "range": {"start": {"line": 0, "character": 4}, "end": {"line": 0, "character": 7}}},
    {"message": "unused", "severity": 2,
     "range": {"start": {"line": 1, "character": 0}, "end": {"line": 2, "character": 1}}},
    {"message": "just so you know", "severity": 3},
    {"message": "a hint", "severity": 4},
    {"message": "no severity\r\nsecond", "range": {"start": {"line": 1, "character": 2}}},
    {"message": "odd severity", "severity": "high"},
    {"message": "huge severity", "severity": 257},
    {"message": "reversed", "severity": 1,
     "range": {"start": {"line": 0, "character": 5}, "end": {"line": 0, "character": 2}}},
    {"severity": 1},
    {"message": 5},
    "not an object",
    {"message": "bad range", "range": {"start": {"line": -1, "character": 1.5}}}
  ])");
  const std::vector<LspDiagnostic> read = parse_lsp_diagnostics(list);
  // Three of the twelve elements are skipped: one has no message, one has a number for it and one
  // is no object. The check is an ASSERT because the lines below index up to 8.
  ASSERT_EQ(read.size(), 9u) << "elements without a string message are skipped";
  EXPECT_EQ(read[5].severity, 1u) << "a severity of another form reads as an error";
  // A negative line and a fractional character both read as 0, so the diagnostic is still shown,
  // at the start of the file.
  EXPECT_EQ(read[8].start_line, 0u);
  EXPECT_EQ(read[8].start_character, 0u);

  const TextRope text("let x = 1\n  y\n");
  std::vector<CodeProblem> problems;
  for (const LspDiagnostic& d : read)
    if (auto p = lsp_diagnostic_to_problem(d, text, false)) problems.push_back(*p);
  // Each problem is message, line, column, length and whether it is a warning. Characters 4 to 7
  // give column 5 and length 3; a range over two lines, a reversed one or one without an end gets
  // length 0.
  const std::vector<CodeProblem> expected = {
      {"expected semicolon", 1, 5, 3, false}, {"unused", 2, 1, 0, true},     {"no severity", 2, 3, 0, false},
      {"odd severity", 1, 1, 0, false},       {"reversed", 1, 6, 0, false}, {"bad range", 1, 1, 0, false},
  };
  // Six of the nine remain: information, hint and the severity 257 are not shown. Messages stop at
  // their first line, and a carriage return before the feed goes too.
  EXPECT_EQ(problems, expected);
}

TEST(LspCompletion, ItemsAreReadWithTheirFallbacks) {
  // Several elements offer more than one source for a field, which fixes the precedence: an edit's
  // text wins over insertText, and a label detail wins over the word for the kind.
  const std::vector<LspCompletionItem> items = parse_completion_items(json_of(R"j({"isIncomplete": false, "items": [
    {"label": "Vec", "detail": "struct Vec<T>", "sortText": "b"},
    {"label": "vec!", "labelDetails": {"description": "macro"}, "textEdit": {"newText": "vec![]"}, "insertText": "no"},
    {"label": "len", "labelDetails": {"detail": "(…)"}, "kind": 2, "insertText": "len()"},
    {"label": "push", "kind": 2, "filterText": "PUSH"},
    {"label": "Other", "kind": 1},
    {"label": "k", "kind": -3},
    {"kind": 3},
    {"label": 4}
  ]})j"));
  // The fields are label, detail, sort text, filter text and text to insert. Sort and filter text
  // fall back to the label; the last field stays empty when the server gave none, so "no text
  // given" can be told from a text equal to the label.
  const std::vector<LspCompletionItem> expected = {
      {"Vec", "struct Vec<T>", "b", "Vec", std::nullopt},
      {"vec!", "macro", "vec!", "vec!", "vec![]"},
      {"len", "(…)", "len", "len", "len()"},
      {"push", "method", "push", "PUSH", std::nullopt},
      {"Other", "", "Other", "Other", std::nullopt},
      {"k", "", "k", "k", std::nullopt},
  };
  EXPECT_EQ(items, expected);
  EXPECT_EQ(parse_completion_items(json_of(R"([{"label": "a"}])")).size(), 1u) << "a bare list";
  // Null, or items of the wrong type, gives an empty list and no failure.
  EXPECT_TRUE(parse_completion_items(json_of("null")).empty());
  EXPECT_TRUE(parse_completion_items(json_of(R"({"items": 3})")).empty());

  struct Kind {
    uint64_t kind;
    std::string_view word;
  };
  // Kinds without a word give an empty string, and so does 26, past the last kind the protocol
  // defines.
  const Kind kinds[] = {{2, "method"},   {3, "function"}, {4, "constructor"}, {5, "field"},     {6, "variable"},
                        {7, "class"},    {8, "interface"}, {9, "module"},     {10, "property"}, {13, "enum"},
                        {14, "keyword"}, {15, "snippet"}, {20, "variant"},    {21, "constant"}, {22, "struct"},
                        {25, "type"},    {1, ""},         {11, ""},           {12, ""},         {16, ""},
                        {19, ""},        {23, ""},        {24, ""},           {26, ""}};
  for (const Kind& k : kinds) EXPECT_EQ(completion_kind_name(k.kind), k.word) << k.kind;
}

std::vector<std::string> labels(const std::vector<LspCompletionItem>& items) {
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(i.label);
  return out;
}

// Without a sort text the label takes its place, the same fallback as in parsing.
LspCompletionItem item(std::string label, std::string sort = {}) {
  LspCompletionItem i{label, "", sort.empty() ? label : sort, label, std::nullopt};
  return i;
}

TEST(LspCompletion, RankingKeepsWhatHoldsThePrefix) {
  // After "ve": Vec and vec! begin with it once lowered, prevent holds it
  // further in; prev and foo do not hold it.
  EXPECT_EQ(
      labels(rank_completion_items({item("foo"), item("prevent"), item("prev"), item("vec!"), item("Vec")}, "ve")),
      (std::vector<std::string>{"Vec", "vec!", "prevent"}));
  // Full lower-casing: "İ" lowers to "i̇", so its prefix matches it.
  EXPECT_EQ(labels(rank_completion_items({item("İstanbul"), item("Ankara")}, "İs")),
            std::vector<std::string>{"İstanbul"});
  // An empty prefix keeps every item at rank 0.
  EXPECT_EQ(labels(rank_completion_items({item("b"), item("a")}, "")), (std::vector<std::string>{"a", "b"}));
  // Sort text decides within a rank, bytes compared, a prefix first.
  EXPECT_EQ(labels(rank_completion_items({item("x1", "ab"), item("x2", "a"), item("x3", "B")}, "x")),
            (std::vector<std::string>{"x3", "x2", "x1"}));

  // 25 matches give 10: the 5 of rank 0 first, each group by sort text.
  std::vector<LspCompletionItem> many;
  // Counting down hands the items over in the reverse of the expected order, so a ranking that
  // does not sort cannot pass.
  for (int i = 24; i >= 0; --i) {
    char sort[8];
    // Two digits with a leading zero make the byte order agree with the number: "05" sorts before
    // "10", where "5" would not.
    std::snprintf(sort, sizeof sort, "%02d", i);
    many.push_back(item(i < 5 ? "ab" + std::to_string(i) : "x_ab" + std::to_string(i), sort));
  }
  // The limit applies after sorting. Five labels begin with "ab" and fill the first half; of the
  // twenty that merely contain it, the five with the lowest sort text follow.
  const std::vector<std::string> ten = labels(rank_completion_items(many, "ab"));
  EXPECT_EQ(ten, (std::vector<std::string>{"ab0", "ab1", "ab2", "ab3", "ab4", "x_ab5", "x_ab6", "x_ab7", "x_ab8",
                                           "x_ab9"}));
}

TEST(Words, TheWordBeforeAPositionAndItsRest) {
  struct Case {
    const char* text;
    uint64_t pos;
    // The word's start, the part before the position and the part after it. Start and position
    // count characters, so the "b" behind an emoji starts at 2.
    WordBefore word;
  };
  const Case cases[] = {
      {"let v = ve", 10, {8, "ve"}},  {"fmt.Pr", 6, {4, "Pr"}}, {"a_b1", 4, {0, "a_b1"}}, {"x.", 2, {2, ""}},
      {"größe", 5, {0, "größe"}},     {"ab cd", 99, {3, "cd"}}, {"", 0, {0, ""}},          {"a😀b", 3, {2, "b"}},
      // Inside a word: the rest of it, to its end.
      {"zzui_open(", 2, {0, "zz", "ui_open"}}, {"gr😀öße x", 2, {0, "gr", ""}}, {"x größe", 4, {2, "gr", "öße"}},
  };
  // In "zzui_open(" position 2 splits the word into "zz" and "ui_open", and the bracket ends it.
  // An emoji ends a word as well, so nothing follows "gr" there. Position 99 is taken as the end
  // of the text, which finds "cd" at 3.
  for (const Case& c : cases) EXPECT_EQ(word_before(c.text, c.pos), c.word) << c.text << " @" << c.pos;
}

}  // namespace
}  // namespace hv::code

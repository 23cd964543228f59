// The Docs Markdown reader: blocks, inline runs, plain text and anchors.

#include <gtest/gtest.h>

#include "editor/docs/doc_blocks.h"

namespace hv::editor {
namespace {

using code::CodeLanguage;
using K = DocBlockKind;

// One letter a block, so a whole parse can be compared as a short string.
std::string kinds(const std::vector<DocBlock>& blocks) {
  std::string out;
  for (const DocBlock& b : blocks) {
    // Indexed by the value of the kind, so the letters must stay in the order of DocBlockKind, and
    // a new kind needs its letter at the same place.
    static constexpr const char* kName[] = {"H", "P", "L", "C", "T", "Q", "R"};
    out += kName[static_cast<int>(b.kind)];
  }
  return out;
}

TEST(DocsReader, BlockKindsFollowTheLineRules) {
  struct Case {
    const char* text;
    const char* want;
  };
  // A heading needs a space after its hashes, and seven are too many. A paragraph takes in a
  // following list item or rule line, but a heading ends it. A rule is exactly three dashes,
  // without even a space behind them. A fence or table ends a list. After a blank line a list goes
  // on just with the same sort of marker, while without one bullets and numbers mix. A table needs
  // its separator row, and an unclosed fence runs to the end.
  const Case cases[] = {
      {"", ""},
      {"#Heading", "P"},
      {"####### x", "P"},
      {"#", "P"},
      {"### x ###", "H"},
      {"para\n- item", "P"},
      {"para\n---", "P"},
      {"---", "R"},
      {"--- ", "P"},
      {"***", "P"},
      {"___", "P"},
      {"a\n\nb", "PP"},
      {"a\n# h\nb", "PHP"},
      {"> q\n> r\nafter", "QP"},
      {"| a |\n|---|\n| 1 |\nafter", "TP"},
      {"| a |\nno separator", "P"},
      {"```\n# not a heading\n```\n# h", "CH"},
      {"- a\n```\ncode\n```", "LC"},
      {"- a\n| x |\n|-|", "LT"},
      {"- a\n\n1. b", "LL"},
      {"- a\n\n- b", "L"},
      {"- a\n1. b", "L"},
      {"- a\nunindented", "LP"},
      {"```\nnever closed\n# h", "C"},
  };
  for (const Case& c : cases) EXPECT_EQ(kinds(parse_markdown(c.text)), c.want) << c.text;
}

TEST(DocsReader, CrLfReadsLikeLf) {
  const char* lf = "# T\n\npara one\nline two\n\n- a\n  more\n\n```json\n{}\n```\n| a | b |\n|---|---|\n| 1 | 2 |\n";
  std::string crlf;
  // Puts a CR ahead of each LF, so the two texts differ in nothing else and the blocks must be
  // equal in all compared fields, code text included.
  for (const char* p = lf; *p; ++p) {
    if (*p == '\n') crlf += '\r';
    crlf += *p;
  }
  EXPECT_EQ(parse_markdown(crlf), parse_markdown(lf));
  // Shows that the sample really covers five kinds of block; equality alone would also hold for
  // two empty results.
  EXPECT_EQ(kinds(parse_markdown(lf)), "HPLCT");
}

TEST(DocsReader, BlockFields) {
  auto b = parse_markdown("### x ###");
  EXPECT_EQ(b[0].level, 3);
  // Closing hashes are not markup here and stay in the text.
  EXPECT_EQ(b[0].text, "x ###");
  b = parse_markdown("##   Spaced  title  ");
  EXPECT_EQ(b[0].text, "Spaced  title");
  // Each inner space becomes its own dash, so two spaces give two dashes.
  EXPECT_EQ(b[0].anchor, "spaced--title");
  b = parse_markdown("  first \n   second");
  // Lines lose their indent and are joined with a space. The space at the end of the first line
  // stays, which makes two. The quote below trims both ends of its lines and gets one.
  EXPECT_EQ(b[0].text, "first  second");
  b = parse_markdown(">  one \n>two");
  EXPECT_EQ(b[0].text, "one two");
  b = parse_markdown("  ```json\n    {\n  \"a\": 1\n}\n  ``` trailing");
  // The fence stands two spaces in, so up to two spaces are taken from each code line: four become
  // two, two become none, and the last line has none to lose. The closing fence may be indented
  // and have text behind it.
  EXPECT_EQ(b[0].text, "  {\n\"a\": 1\n}");
  EXPECT_EQ(b[0].language, CodeLanguage::Json);
}

TEST(DocsReader, FenceLanguages) {
  struct Case {
    const char* info;
    CodeLanguage want;
  };
  // The info text is trimmed and compared whole, without regard to case, so json title is not
  // JSON. Names outside the known ones give plain text, and that includes luau.
  const Case cases[] = {
      {"rhai", CodeLanguage::Rhai},     {"Rust", CodeLanguage::Rust},      {"rs", CodeLanguage::Rust},
      {"go", CodeLanguage::Go},         {"WGSL", CodeLanguage::Wgsl},      {" json ", CodeLanguage::Json},
      {"toml", CodeLanguage::Toml},     {"markdown", CodeLanguage::Markdown}, {"md", CodeLanguage::Markdown},
      {"luau", CodeLanguage::PlainText}, {"lua", CodeLanguage::PlainText}, {"", CodeLanguage::PlainText},
      {"json title", CodeLanguage::PlainText}, {"sh", CodeLanguage::PlainText},
  };
  for (const Case& c : cases) {
    auto b = parse_markdown(std::string("```") + c.info + "\nx\n```");
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].language, c.want) << c.info;
  }
}

TEST(DocsReader, ListsNestAndSplit) {
  auto depths = [](const char* text) {
    std::vector<int> out;
    // The blocks need a name: before C++23, a range-for over the items of the temporary result
    // would walk through destroyed memory.
    const std::vector<DocBlock> blocks = parse_markdown(text);
    for (const ListItem& i : blocks[0].items) out.push_back(i.depth);
    return out;
  };
  // Depth follows the nesting and not the number of spaces. The second item is four spaces in but
  // just one deeper than its parent, and the third, at two spaces, has the same depth.
  EXPECT_EQ(depths("- a\n    - b\n  - c"), (std::vector<int>{0, 1, 1}));
  EXPECT_EQ(depths("- a\n  - b\n    - c\n- d"), (std::vector<int>{0, 1, 2, 0}));

  // The fence splits the list in two even though it is indented under an item. The second list
  // keeps the written numbers, so the count goes on at 2.
  auto b = parse_markdown("1. one\n  ```\n  code\n  ```\n2. two\n3. three");
  ASSERT_EQ(kinds(b), "LCL");
  EXPECT_EQ(b[2].items[0].marker, "2.");
  EXPECT_EQ(b[2].items[1].marker, "3.");

  b = parse_markdown("- a\n  continued\n- b\n12. mixed");
  ASSERT_EQ(kinds(b), "L");
  EXPECT_EQ(b[0].items[0].text, "a continued");
  // A bullet has no marker text; a numbered item keeps its number as written, even in a list that
  // began with bullets.
  EXPECT_EQ(b[0].items[1].marker, std::nullopt);
  EXPECT_EQ(b[0].items[2].marker, "12.");

  // Several blank lines between items don't split the list. The unindented text after a blank line
  // ends it.
  b = parse_markdown("- a\n\n\n- b\n\nafter");
  ASSERT_EQ(kinds(b), "LP");
  EXPECT_EQ(b[0].items.size(), 2u);
}

TEST(DocsReader, ListItemMarkers) {
  struct Case {
    const char* line;
    bool item;
    std::optional<std::string> marker;
    const char* rest;
  };
  // A number may have up to three digits and needs a dot and a space behind it, so 1.5 metres
  // stays text. A lone dash without a space is no item either.
  const Case cases[] = {
      {"- x", true, {}, "x"},     {"* x", true, {}, "x"},    {"+ x", true, {}, "x"},
      {"1. x", true, "1.", "x"},  {"123. x", true, "123.", "x"}, {"1) x", false, {}, ""},
      {"1234. x", false, {}, ""}, {"-x", false, {}, ""},      {"1.5 metres", false, {}, ""},
      {"-", false, {}, ""},
  };
  for (const Case& c : cases) {
    auto m = list_item_marker(c.line);
    ASSERT_EQ(m.has_value(), c.item) << c.line;
    // A line that is rightly no item has no marker or rest to read.
    if (!m) continue;
    EXPECT_EQ(m->first, c.marker) << c.line;
    EXPECT_EQ(m->second, c.rest) << c.line;
  }
}

TEST(DocsReader, TableCells) {
  struct Case {
    const char* row;
    std::vector<std::string> want;
  };
  // The outer pipes are optional. A pipe within backticks or after a backslash doesn't split, and
  // that backslash is removed, while one before another character stays. An empty row gives one
  // empty cell, not none.
  const Case cases[] = {
      {"| a | b |", {"a", "b"}},
      {"a | b", {"a", "b"}},
      {"", {""}},
      {"| `a|b` | c |", {"`a|b`", "c"}},
      {"| a \\| b | c |", {"a | b", "c"}},
      {"| a \\n | c |", {"a \\n", "c"}},
  };
  for (const Case& c : cases) EXPECT_EQ(split_table_cells(c.row), c.want) << c.row;

  auto b = parse_markdown("| a | b |\n|:--|--:|\n| 1 | 2 | 3 |\n| 4 |");
  ASSERT_EQ(b.size(), 1u);
  // Rows are fitted to the two header cells: the extra 3 is dropped and the short row gets an
  // empty cell.
  EXPECT_EQ(b[0].rows, (std::vector<std::vector<std::string>>{{"1", "2"}, {"4", ""}}));
}

// A short way to write an expected span: the flags are letters that may be combined, as in cb for
// bold code, and a null link means none.
struct Run {
  const char* text;
  const char* flags;  // c, b, i
  const char* link;
};

std::vector<DocSpan> runs(std::initializer_list<Run> list) {
  std::vector<DocSpan> out;
  for (const Run& r : list) {
    DocSpan s{r.text, r.link ? std::optional<std::string>(r.link) : std::nullopt, {}};
    for (const char* f = r.flags; *f; ++f) {
      if (*f == 'c') s.style.code = true;
      if (*f == 'b') s.style.bold = true;
      if (*f == 'i') s.style.italic = true;
    }
    out.push_back(s);
  }
  return out;
}

// Asterisks mark even inside a word, so 2*3*4 has an italic 3, but underscores there stay text,
// also next to an accented letter. A mark followed by a space or never closed stays as typed. Code
// goes first: the open backtick in the ninth row hides the asterisk behind it. Code loses one
// space at each end, unless it is nothing but a space.
TEST(DocsReader, InlineGrammar) {
  struct Case {
    const char* text;
    std::vector<DocSpan> want;
  };
  // A link's text must not be empty or end in a space. Its target is trimmed, may contain spaces
  // and ends at the first closing parenthesis. The nearest closing bracket pair counts, so nested
  // links break up, and an image is an exclamation mark and a link. A backslash goes away before a
  // mark but stays before a letter or at the end.
  const Case cases[] = {
      {"plain", runs({{"plain", "", nullptr}})},
      {"snake_case_name", runs({{"snake_case_name", "", nullptr}})},
      {"café_au_lait", runs({{"café_au_lait", "", nullptr}})},
      {"2*3*4", runs({{"2", "", nullptr}, {"3", "i", nullptr}, {"4", "", nullptr}})},
      {"ends **", runs({{"ends **", "", nullptr}})},
      {"** x**", runs({{"** x**", "", nullptr}})},
      {"a **b** c", runs({{"a ", "", nullptr}, {"b", "b", nullptr}, {" c", "", nullptr}})},
      {"__b__ _i_", runs({{"b", "b", nullptr}, {" ", "", nullptr}, {"i", "i", nullptr}})},
      {"*a `b*", runs({{"*a `b*", "", nullptr}})},
      {"`code`", runs({{"code", "c", nullptr}})},
      {"`` a`b ``", runs({{"a`b", "c", nullptr}})},
      {"` `", runs({{" ", "c", nullptr}})},
      {"`open", runs({{"`open", "", nullptr}})},
      {"**`x` y**", runs({{"x", "cb", nullptr}, {" y", "b", nullptr}})},
      {"\\*not\\*", runs({{"*not*", "", nullptr}})},
      {"\\q and end\\", runs({{"\\q and end\\", "", nullptr}})},
      {"[text ](x)", runs({{"[text ](x)", "", nullptr}})},
      {"[](x)", runs({{"[](x)", "", nullptr}})},
      {"[a](b c)", runs({{"a", "", "b c"}})},
      {"[a](b)c)", runs({{"a", "", "b"}, {"c)", "", nullptr}})},
      {"[a *b*]( t )", runs({{"a ", "", "t"}, {"b", "i", "t"}})},
      {"![alt](x)", runs({{"!", "", nullptr}, {"alt", "", "x"}})},
      {"[[x](y)](z)", runs({{"[x", "", "y"}, {"](z)", "", nullptr}})},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_inlines(c.text), c.want) << c.text;
  // Neighbouring marks must not leave spans without text between them.
  for (const Case& c : cases)
    for (const DocSpan& s : parse_inlines(c.text)) EXPECT_FALSE(s.text.empty()) << c.text;
}

TEST(DocsReader, PlainTextAndAnchors) {
  struct Case {
    const char* text;
    const char* plain;
    const char* anchor;
  };
  // The anchor is made from the plain text: letters become lower case, also outside ASCII, each
  // space becomes a dash, and underscores and dashes stay. Other punctuation is dropped, and so is
  // a tab, which gives tabhere.
  const Case cases[] = {
      {"Open worlds (Terra)", "Open worlds (Terra)", "open-worlds-terra"},
      {"Menus, HUD and saves", "Menus, HUD and saves", "menus-hud-and-saves"},
      {"Conditions (`if`)", "Conditions (if)", "conditions-if"},
      {"Movement (`do`, one per state; needs nav)", "Movement (do, one per state; needs nav)",
       "movement-do-one-per-state-needs-nav"},
      {"A  b", "A  b", "a--b"},
      {"snake_case and-dash", "snake_case and-dash", "snake_case-and-dash"},
      {"[Link](x) **Bold**", "Link Bold", "link-bold"},
      {"Ärger über Öl", "Ärger über Öl", "ärger-über-öl"},
      {"tab\there", "tab\there", "tabhere"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plain_text(c.text), c.plain) << c.text;
    EXPECT_EQ(heading_anchor(c.text), c.anchor) << c.text;
  }
  auto b = parse_markdown("## Same\n\n## Same");
  // Anchors are not numbered, so two equal headings on a page share one.
  EXPECT_EQ(b[0].anchor, b[1].anchor);
}

TEST(DocsReader, FindClosing) {
  struct Case {
    const char* text;
    const char* delimiter;
    bool found;
    std::size_t position;
  };
  // The position is where the closing mark begins. It can't be the very start, can't follow a
  // space, and for underscores can't have a letter behind it. A doubled asterisk is no single one,
  // so the search in a**b* goes on to 4. Code is skipped, and an open backtick ends the search
  // without a result.
  const Case cases[] = {
      {"a*", "*", true, 1},   {"*a*", "*", true, 2},  {"a**b*", "*", true, 4}, {"a *", "*", false, 0},
      {"a_b", "_", false, 0}, {"a_", "_", true, 1},   {"a__b", "__", false, 0}, {"a__", "__", true, 1},
      {"`*`a*", "*", true, 4}, {"`*a", "*", false, 0}, {"x](y", "](", true, 1},
  };
  for (const Case& c : cases) {
    Closing got = find_closing(c.text, c.delimiter);
    EXPECT_EQ(got.found, c.found) << c.text << " " << c.delimiter;
    // The position has a meaning only with a match; the zeros in the other rows are fillers.
    if (c.found) {
      EXPECT_EQ(got.position, c.position) << c.text;
    }
  }
}

}  // namespace
}  // namespace hv::editor

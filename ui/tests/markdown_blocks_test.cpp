/*
 * Pins down, by tables of input and expected output, the code beneath the markdown view: a keyed
 * hash, a splitter for table rows and a parser that turns text into a list of blocks. Each test
 * loops over its own table and compares whole results by value, so a rule of the parser is usually
 * held by one named case. The tests share no state and need no user interface, so they can run
 * alone and in any order.
 */
#include <gtest/gtest.h>

#include "ui/markdown/markdown_blocks.h"
#include "ui/markdown/sip_hash.h"

namespace hv::ui {
namespace {

using Lines = std::vector<std::string>;

// SipHash-1-3 under the key 00 01 .. 0f over the messages 00 01 .. (n-1),
// the form of the reference implementation's vector table.
TEST(SipHash13, MatchesPublishedVectors) {
  struct Case {
    std::size_t length;
    uint64_t hash;
  };
  // SipHash takes its input in words of eight bytes and puts the length into the last one, so 7
  // and 8, and 15 and 16, stand on the two sides of a word's end, and 0 hashes the final word
  // alone.
  const Case cases[] = {
      {0, 0xabac0158050fc4dcULL},  {1, 0xc9f49bf37d57ca93ULL},  {7, 0xd3927d989bb11140ULL},
      {8, 0x369095118d299a8eULL},  {15, 0xd320d86d2a519956ULL}, {16, 0xcc4fdd1a7d908b66ULL},
      {63, 0x9d199062b7bbb3a8ULL},
  };
  // The key's bytes go in lowest first: byte b lands at bit 8 * b, which gives k0 =
  // 0x0706050403020100 and k1 = 0x0f0e0d0c0b0a0908. The cast to 64 bits must come before the
  // shift, because shifting an int by 32 or more is undefined.
  uint64_t k0 = 0, k1 = 0;
  for (int b = 0; b < 8; ++b) {
    k0 |= static_cast<uint64_t>(b) << (8 * b);
    k1 |= static_cast<uint64_t>(b + 8) << (8 * b);
  }
  for (const Case& c : cases) {
    std::vector<uint8_t> message(c.length);
    for (std::size_t i = 0; i < c.length; ++i) message[i] = static_cast<uint8_t>(i);
    SipHasher13 whole(k0, k1);
    whole.write(message.data(), message.size());
    EXPECT_EQ(whole.finish(), c.hash) << c.length << " bytes";
    // Fed a byte at a time, the hash is the same.
    SipHasher13 pieces(k0, k1);
    // The hasher has to carry a partly filled word from call to call here; 15 bytes make one full
    // word and leave seven for finish.
    for (uint8_t byte : message) pieces.write(&byte, 1);
    EXPECT_EQ(pieces.finish(), c.hash) << c.length << " bytes in pieces";
  }
}

TEST(SplitTableRow, CellsBetweenBars) {
  struct Case {
    const char* row;
    std::vector<std::string_view> cells;
  };
  // The outer bars open and close the row and yield no cells of their own, so "||" is one empty
  // cell and "|a||" is two. A backslash does not escape a bar: the last row is cut there and the
  // backslash stays with the first cell.
  const Case cases[] = {
      {"| a | b |", {"a", "b"}},
      {"||", {""}},
      {"|a||", {"a", ""}},
      {"|  only  |", {"only"}},
      {"| a\\| b |", {"a\\", "b"}},
  };
  for (const Case& c : cases) EXPECT_EQ(split_table_row(c.row), c.cells) << c.row;
}

struct ParseCase {
  const char* name;
  const char* text;
  std::vector<MarkdownBlock> blocks;
};

TEST(ParseMarkdown, ClassifiesLines) {
  // Where two readings fit, the case shows which wins: "- - -" could be a bullet but is a rule. A
  // list item's last field is its depth, counted as leading bytes halved: four spaces give 2, two
  // give 1 and a single tab gives 0. A table's last field says whether its second line was a
  // separator, the one place where it makes a header.
  const ParseCase cases[] = {
      {"empty", "", {}},
      {"blank lines only", "\n  \n", {}},
      {"empty level-1 heading", "# ", {MarkdownHeading{"", 1}}},
      {"signs only", "###", {MarkdownHeading{"", 3}}},
      {"seven signs", "#######x", {MarkdownParagraph{{"#######x"}}}},
      {"sign then text", "#x", {MarkdownParagraph{{"#x"}}}},
      {"closing signs", "## Title ##", {MarkdownHeading{"Title", 2}}},
      {"closing sign glued", "## Title#", {MarkdownHeading{"Title", 2}}},
      {"digit before sign", "## Step 2#", {MarkdownHeading{"Step 2", 2}}},
      {"fence drops language", "```lua\nx = 1\n```", {MarkdownCode{{"x = 1"}}}},
      {"fence keeps indent", "~~~\n  a\n\n~~~~ ", {MarkdownCode{{"  a", ""}}}},
      {"unclosed fence takes the rest", "```\na\n\n# b", {MarkdownCode{{"a", "", "# b"}}}},
      {"tildes do not close backticks", "```\n~~~\n```", {MarkdownCode{{"~~~"}}}},
      {"fence with text after is no close", "```\n``` x\n```", {MarkdownCode{{"``` x"}}}},
      {"two lines one paragraph", "a\nb", {MarkdownParagraph{{"a", "b"}}}},
      {"blank splits paragraphs", "a\n\nb", {MarkdownParagraph{{"a"}}, MarkdownParagraph{{"b"}}}},
      {"carriage returns", "a\r\nb\r\n", {MarkdownParagraph{{"a", "b"}}}},
      {"rule", "---", {MarkdownRule{}}},
      {"spaced rule", "- - -", {MarkdownRule{}}},
      {"star rule is not a list", "* * *", {MarkdownRule{}}},
      {"underscore rule", "__ _", {MarkdownRule{}}},
      {"rule under paragraph", "a\n---", {MarkdownParagraph{{"a"}}, MarkdownRule{}}},
      {"two hyphens are not a rule", "--", {MarkdownParagraph{{"--"}}}},
      {"list continuation", "- one\ncontinued", {MarkdownListItem{{"one", "continued"}, std::nullopt, 0}}},
      {"two bullets",
       "- one\n- two",
       {MarkdownListItem{{"one"}, std::nullopt, 0}, MarkdownListItem{{"two"}, std::nullopt, 0}}},
      {"numbered", "12. x\n3) y", {MarkdownListItem{{"x"}, "12.", 0}, MarkdownListItem{{"y"}, "3)", 0}}},
      {"five digits", "12345. x", {MarkdownParagraph{{"12345. x"}}}},
      {"no space after number", "1.x", {MarkdownParagraph{{"1.x"}}}},
      {"nested by two spaces", "  - nested", {MarkdownListItem{{"nested"}, std::nullopt, 1}}},
      {"tab is one byte", "\t- tab", {MarkdownListItem{{"tab"}, std::nullopt, 0}}},
      {"plus bullet", "+ p", {MarkdownListItem{{"p"}, std::nullopt, 0}}},
      {"quote joins a plain line", "> a\nb", {MarkdownQuote{{"a", "b"}}}},
      {"quote lines", "> a\n>b\n>", {MarkdownQuote{{"a", "b", ""}}}},
      {"nested quote marker is text", "> > x", {MarkdownQuote{{"> x"}}}},
      {"blank ends a quote", "> a\n\n> b", {MarkdownQuote{{"a"}}, MarkdownQuote{{"b"}}}},
      {"table with header",
       "| a | b |\n|---|:-:|\n| 1 | 2 |",
       {MarkdownTable{{{"a", "b"}, {"1", "2"}}, true}}},
      {"table without separator", "| a | b |\n| 1 | 2 |", {MarkdownTable{{{"a", "b"}, {"1", "2"}}, false}}},
      {"separator further down dropped",
       "| a |\n| b |\n|---|\n| c |",
       {MarkdownTable{{{"a"}, {"b"}, {"c"}}, false}}},
      {"plain line ends a table", "| a |\nnot a row", {MarkdownTable{{{"a"}}, false}, MarkdownParagraph{{"not a row"}}}},
      {"no closing bar", "|a", {MarkdownParagraph{{"|a"}}}},
      {"paragraph after a heading starts anew", "# h\ntext", {MarkdownHeading{"h", 1}, MarkdownParagraph{{"text"}}}},
      {"indents of two and four spaces",
       "  - one\n    - two",
       {MarkdownListItem{{"one"}, std::nullopt, 1}, MarkdownListItem{{"two"}, std::nullopt, 2}}},
      {"a word's own sign goes too", "# C#", {MarkdownHeading{"C", 1}}},
      {"bold first word is a paragraph", "**bold** start", {MarkdownParagraph{{"**bold** start"}}}},
      {"a last line feed adds no paragraph", "a\n", {MarkdownParagraph{{"a"}}}},
      {"rows of 3, 1 and 2 cells", "| a | b | c |\n| d |\n| e | f |", {MarkdownTable{{{"a", "b", "c"}, {"d"}, {"e", "f"}}, false}}},
      {"paragraph after code starts anew", "```\nx\n```\ntext", {MarkdownCode{{"x"}}, MarkdownParagraph{{"text"}}}},
  };
  for (const ParseCase& c : cases) EXPECT_EQ(parse_markdown(c.text), c.blocks) << c.name;
}

}  // namespace
}  // namespace hv::ui

// The rope against a plain string: random edits of a text with accents and
// line feeds keep every count, line and position query equal to the
// string's; snapshots stay as they were; edits apply as operations.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "code/text/positions.h"
#include "code/text/text_op.h"
#include "code/text/text_rope.h"

namespace hv::code {
namespace {

// Everything the rope answers, asked of a string.
void expect_same(const TextRope& rope, const std::string& text) {
  ASSERT_EQ(rope.size(), text.size());
  ASSERT_EQ(rope.str(), text);
  EXPECT_TRUE(rope == text);
  EXPECT_EQ(rope.counts(), TextCounts::of(text));
  // Line by line through the string once.
  uint64_t longest = 0, line = 0, start_char = 0;
  for (std::size_t at = 0;; ++line) {
    const std::size_t feed = text.find('\n', at);
    const std::string_view piece = std::string_view(text).substr(at, feed == std::string::npos ? std::string::npos : feed - at);
    const uint64_t chars = char_count(piece);
    longest = std::max(longest, chars);
    ASSERT_EQ(rope.line_start(line), (RopePlace{start_char, at})) << line;
    ASSERT_EQ(rope.line_end(line).chars, start_char + chars) << line;
    ASSERT_EQ(rope.line_text(line), piece) << line;
    if (feed == std::string::npos) break;
    start_char += chars + 1;
    at = feed + 1;
  }
  ASSERT_EQ(rope.lines(), line + 1);
  EXPECT_EQ(rope.longest_line(), longest);
  const uint64_t n = char_count(text);
  for (uint64_t c = 0; c <= n; c += 1 + n / 37) {
    ASSERT_EQ(rope.byte_of_char(c), byte_of_char(text, c)) << c;
    ASSERT_EQ(rope.char_of_byte(byte_of_char(text, c)), c) << c;
    ASSERT_EQ(rope.line_of_char(c), line_of_char(text, c) - 1) << c;
    ASSERT_EQ(rope.line_of_byte(byte_of_char(text, c)), line_of_char(text, c) - 1) << c;
  }
}

std::string random_piece(std::mt19937& rng, std::size_t max) {
  static const char* kBits[] = {"a", "b", "\n", "é", "𝄞", "local ", "x\ny\n", "    "};
  std::string out;
  const std::size_t n = rng() % (max + 1);
  for (std::size_t i = 0; i < n; ++i) out += kBits[rng() % std::size(kBits)];
  return out;
}

TEST(TextRope, RandomEditsOfSmallAndLargeTextsMatchAString) {
  std::mt19937 rng(7);
  for (std::size_t start : {std::size_t(0), std::size_t(40), std::size_t(30'000)}) {
    std::string text = random_piece(rng, start);
    TextRope rope(text);
    expect_same(rope, text);
    for (int round = 0; round < 300; ++round) {
      const uint64_t n = char_count(text);
      const uint64_t from = rng() % (n + 1);
      // Mostly small edits, now and then a large cut or paste.
      const uint64_t to = std::min(n, from + (round % 50 == 0 ? rng() % (n + 1) : rng() % 4));
      const std::string with = random_piece(rng, round % 40 == 0 ? 3000 : 3);
      text = replace_char_range(text, from, to, with).text;
      rope.replace(from, to, with);
      if (round % 25 == 0) expect_same(rope, text);
      ASSERT_EQ(rope.size(), text.size());
    }
    expect_same(rope, text);
  }
}

TEST(TextRope, ASnapshotStaysAndComparesBySharedPieces) {
  std::string text;
  for (int i = 0; i < 20'000; ++i) text += "line " + std::to_string(i) + "\n";
  TextRope rope(text);
  const TextRope saved = rope;
  rope.replace(50'000, 50'000, "typed");
  EXPECT_EQ(saved.str(), text);
  EXPECT_FALSE(rope == saved);
  EXPECT_FALSE(rope.same_snapshot(saved));
  rope.replace(50'000, 50'005, "");
  // The same text again, though its leaves are new where the edit went.
  EXPECT_TRUE(rope == saved);
  EXPECT_EQ(rope.str(), text);
  const TextRope other(text);
  EXPECT_TRUE(other == rope);
  rope.replace(0, 1, "L");
  EXPECT_FALSE(other == rope);
}

TEST(TextRope, EditsApplyAsOperationsAndRefuseAnotherLength) {
  const std::string text = "ab\ncé\n";
  struct Case {
    TextOp op;
    std::string want;
  };
  std::vector<Case> cases;
  cases.push_back({TextOp().retain(1).insert("X\n").retain(5), "aX\nb\ncé\n"});
  cases.push_back({TextOp().retain(3).erase(2).insert("zz").retain(1), "ab\nzz\n"});
  TextOp many;
  for (int i = 0; i < 6; ++i) many.insert("-").retain(1);  // more parts than are applied one by one
  cases.push_back({many, "-a-b-\n-c-é-\n"});
  for (const Case& c : cases) {
    TextRope rope(text);
    ASSERT_TRUE(rope.apply(c.op));
    EXPECT_EQ(rope.str(), c.want);
  }
  TextRope rope(text);
  EXPECT_FALSE(rope.apply(TextOp().retain(2)));
  EXPECT_EQ(rope.str(), text);
  TextOp long_op;
  for (int i = 0; i < 200; ++i) long_op.retain(1).insert("!");
  TextRope long_rope(std::string(200, 'q'));
  ASSERT_TRUE(long_rope.apply(long_op));
  EXPECT_EQ(long_rope.chars(), 400u);
}

TEST(TextRope, ALineOfMillionsOfCharactersIsCountedAndCut) {
  std::string line(1'900'000, 'a');
  TextRope rope(line + "\nend");
  EXPECT_EQ(rope.longest_line(), 1'900'000u);
  EXPECT_EQ(rope.lines(), 2u);
  EXPECT_EQ(rope.line_start(1).chars, 1'900'001u);
  EXPECT_EQ(rope.chars_text(1'000'000, 3), "aaa");
  rope.replace(1'000'000, 1'000'000, "\n");
  EXPECT_EQ(rope.lines(), 3u);
  EXPECT_EQ(rope.longest_line(), 1'000'000u);
}

}  // namespace
}  // namespace hv::code

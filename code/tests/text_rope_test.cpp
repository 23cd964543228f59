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

// The counts read line by line from a split of the text.
TextCounts counted_by_lines(const std::string& text) {
  std::vector<uint64_t> lines{0};
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t len = text[i] == '\n' ? 1 : byte_of_char(std::string_view(text).substr(i), 1);
    if (text[i] == '\n') lines.push_back(0);
    else ++lines.back();
    i += len;
  }
  TextCounts c;
  c.bytes = text.size();
  c.feeds = lines.size() - 1;
  c.chars = c.feeds;
  for (uint64_t n : lines) c.chars += n;
  c.first = lines.front();
  c.last = lines.back();
  for (std::size_t l = 1; l + 1 < lines.size(); ++l) c.widest = std::max(c.widest, lines[l]);
  return c;
}

TEST(TextCounts, AreTheCountsOfTheTextsLines) {
  // Feeds and multi-byte characters at every place in and across the
  // eight-byte words the counting reads.
  std::vector<std::string> texts = {"", "a", "\n", "\n\n", "abcdefg\n", "abcdefgh\n", "1234567\xC3\xA9\n",
                                    "123456\xF0\x9D\x84\x9E\nx", "\n1234567890\n\n12\n", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\n"};
  std::mt19937 rng(5);
  for (int i = 0; i < 400; ++i) texts.push_back(random_piece(rng, 60));
  for (const std::string& text : texts) ASSERT_EQ(TextCounts::of(text), counted_by_lines(text)) << text;
}

TEST(RopeBuilder, PiecesGivenInOrderMakeTheRopeOfTheirWholeText) {
  std::mt19937 rng(3);
  EXPECT_TRUE(RopeBuilder().finish() == std::string_view());
  for (int round = 0; round < 20; ++round) {
    RopeBuilder builder;
    std::string whole;
    for (int i = 0, n = int(rng() % 200); i < n; ++i) {
      // Mostly short pieces, now and then one of several leaves.
      const std::string piece = random_piece(rng, i % 37 == 0 ? 2000 : 12);
      ASSERT_EQ(builder.append(piece), TextCounts::of(piece).feeds);
      whole += piece;
    }
    TextRope rope = builder.finish();
    expect_same(rope, whole);
    // It edits like any other rope.
    rope.replace(0, 1, "\xC3\xA9\n");
    whole = replace_char_range(whole, 0, 1, "\xC3\xA9\n").text;
    expect_same(rope, whole);
  }
}

TEST(RopeLines, ReadInAnyOrderAreTheRopesLines) {
  std::mt19937 rng(9);
  for (int round = 0; round < 6; ++round) {
    // Short lines, and lines over several leaves.
    std::string text = random_piece(rng, 8000);
    text.insert(text.size() / 3, std::string(round * 1500, 'z'));
    text.insert(text.size() / 2, "\n" + std::string(4100, 'y') + "\n");
    const TextRope rope(text);
    std::vector<uint64_t> asked;
    for (uint64_t l = 0; l < rope.lines(); l += 1 + rng() % 3) asked.push_back(l);   // near lines in order
    for (int i = 0; i < 40; ++i) asked.push_back(rng() % (rope.lines() + 3));       // jumps either way, some past the end
    RopeLines lines(rope);
    for (uint64_t l : asked) {
      const std::string want = l < rope.lines() ? rope.line_text(l) : std::string();
      ASSERT_EQ(lines.line(l), want) << "line " << l << " of " << rope.lines();
      if (l < rope.lines()) ASSERT_EQ(lines.line_start_byte(), rope.line_start(l).bytes) << "line " << l;
    }
  }
  const TextRope empty;
  RopeLines of_empty(empty);
  EXPECT_EQ(of_empty.line(0), "");
  EXPECT_EQ(of_empty.line(1), "");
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

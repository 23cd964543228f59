// Text edits: builders, the wire reader, apply, diff, compose, transform and
// positions, with random texts and concurrent pairs for the laws.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "code/text/text_op.h"
#include "json/text/reader.h"
#include "json/text/writer.h"

namespace hv::code {
namespace {

// A wire the reader refuses fails the test with the reader's message, yet an empty edit is
// returned so that the caller can go on.
TextOp op_of(std::string_view wire) {
  auto value = json::parse(wire);
  EXPECT_TRUE(value) << wire;
  auto op = parse_text_op(*value);
  EXPECT_TRUE(op) << wire << ": " << (op ? "" : op.error().message);
  return op ? *op : TextOp{};
}

// Comparing edits as wire text shows kind, order and merging of the parts in one string: a
// positive number keeps characters, a negative one removes them, a string is inserted.
std::string wire_of(const TextOp& op) { return json::to_text(text_op_to_json(op)); }

// An empty result means the edit was read. JSON that does not parse gives "unparsed", so a
// mistyped wire in a case cannot pass for an accepted one.
std::string read_error(std::string_view wire) {
  auto value = json::parse(wire);
  if (!value) return "unparsed";
  auto op = parse_text_op(*value);
  return op ? "" : op.error().message;
}

TEST(TextOp, BuildersKeepNormalFormAndLengths) {
  TextOp op;
  // Parts of length zero leave nothing behind, not even an empty part.
  op.retain(0).insert("").erase(0);
  EXPECT_TRUE(op.empty());
  op.retain(2).retain(1).erase(2).insert("é").erase(1).insert("x");
  // The insertions go in front of the removal they touch, and merge.
  EXPECT_EQ(wire_of(op), R"([3,"éx",-3])");
  // The base counts what is kept and removed, 3 + 3 = 6; the target what is kept and inserted, 3 +
  // 2 = 5. The é counts as one although it takes two bytes.
  EXPECT_EQ(op.base_len(), 6u);
  EXPECT_EQ(op.target_len(), 5u);
  TextOp lone;
  lone.erase(2).insert("ab");
  EXPECT_EQ(wire_of(lone), R"(["ab",-2])");
}

TEST(TextOp, ReaderChecksInOrderAndMergesWhatItReads) {
  struct Case {
    std::string wire;
    std::string error;  // empty: read, and written again as `written`
    std::string written;
  };
  // A part may be 1073741824 long with either sign, and one more is refused. The smallest 64-bit
  // integer is still read as a number and fails on its length; it has no positive counterpart, so
  // negating it before the range check would overflow. One past the largest 64-bit integer is not
  // taken as a number at all.
  const Case cases[] = {
      {"[]", "", "[]"},
      {"[2,3]", "", "[5]"},
      {"[-1,-2]", "", "[-3]"},
      {R"(["a","b"])", "", R"(["ab"])"},
      {R"([-1,"x"])", "", R"(["x",-1])"},
      {R"([1,"",2])", "", "[3]"},
      {R"([3,-2,"xy"])", "", R"([3,"xy",-2])"},
      {"[1073741824]", "", "[1073741824]"},
      {"[-1073741824]", "", "[-1073741824]"},
      {"[0]", "a part of length 0 or too long", ""},
      {"[1073741825]", "a part of length 0 or too long", ""},
      {"[-1073741825]", "a part of length 0 or too long", ""},
      {"[-9223372036854775808]", "a part of length 0 or too long", ""},
      {"[9223372036854775808]", "an edit part is a number or a string", ""},
      {"[1.0]", "an edit part is a number or a string", ""},
      {"[1e3]", "an edit part is a number or a string", ""},
      {"[true]", "an edit part is a number or a string", ""},
      {"[null]", "an edit part is a number or a string", ""},
      {"[[1]]", "an edit part is a number or a string", ""},
      {R"({"op":1})", "an edit is a list", ""},
      {R"("abc")", "an edit is a list", ""},
      // The first failing element decides.
      {"[0,true]", "a part of length 0 or too long", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_error(c.wire), c.error) << c.wire;
    if (c.error.empty()) {
      EXPECT_EQ(wire_of(op_of(c.wire)), c.written) << c.wire;
    }
  }
}

TEST(TextOp, ReaderLimitsPartsBeforeMergingAndInsertsByCharacters) {
  // The string starts with one part and the loop adds 19,999, which makes exactly 20,000. They
  // merge into a single part, yet one more is refused, so the limit counts parts as they stand on
  // the wire.
  std::string ones = "[1";
  for (int i = 1; i < 20'000; ++i) ones += ",1";
  EXPECT_EQ(wire_of(op_of(ones + "]")), "[20000]");
  EXPECT_EQ(read_error(ones + ",1]"), "an edit with too many parts");

  // Two halves make 1,048,576 characters, exactly the limit, so the sum runs over all insertions
  // and not over each string alone.
  const std::string half(524'288, 'a');
  EXPECT_EQ(read_error("[\"" + half + "\",\"" + half + "\"]"), "");
  EXPECT_EQ(read_error("[\"" + half + "\",\"" + half + "a\"]"), "an edit that inserts over 1 MiB");
  std::string wide;
  for (int i = 0; i < 1'048'576; ++i) wide += "é";
  EXPECT_EQ(read_error("[\"" + wide + "\"]"), "");  // two bytes each: 2 MiB of bytes, 1 Mi characters
}

TEST(TextOp, CountsAndStepsByCharactersOverLongTexts) {
  // Long enough for the many-byte steps and their lane sums (emptied every
  // few thousand bytes), with characters of every length and line feeds
  // across the step edges.
  const std::string pieces[] = {"a", "é", "→", "𝄞", "\n"};
  std::string text;
  // Holds the byte at which each character starts, the plain answer that advance_chars is held
  // against.
  std::vector<std::size_t> starts;
  for (int i = 0; i < 3'000; ++i) {
    starts.push_back(text.size());
    // Each run of five characters holds every piece once, in an order that i / 5 shifts from run
    // to run, so the 11 bytes of a run meet the step edges in changing ways.
    text += pieces[(i * 7 + i / 5) % 5];
  }
  EXPECT_EQ(count_chars(text), 3'000u);
  EXPECT_EQ(count_chars(std::string(1'000, 'x')), 1'000u);
  EXPECT_EQ(count_feeds(text), std::uint64_t(std::count(text.begin(), text.end(), '\n')));
  EXPECT_EQ(count_feeds(std::string(10'000, '\n')), 10'000u);
  // At 10,001 bytes the only feed is the odd byte left over after whole eight-byte steps.
  EXPECT_EQ(count_feeds(std::string(10'000, 'x') + "\n"), 1u);
  for (std::size_t from : {0, 1, 2, 17, 999}) {
    for (std::uint64_t n : {0, 1, 7, 8, 9, 63, 64, 65, 255, 256, 257, 1'000, 1'999}) {
      const std::size_t want = from + n < starts.size() ? starts[from + n] : text.size();
      EXPECT_EQ(advance_chars(text, starts[from], n), want) << from << " " << n;
    }
  }
  // Asking for more characters than the text has stops at its end. The loop above reaches at most
  // character 999 + 1,999 = 2,998 of 3,000.
  EXPECT_EQ(advance_chars(text, 0, 5'000), text.size());
}

TEST(TextOp, ApplyCountsCodePoints) {
  EXPECT_EQ(*apply_text_op(op_of("[]"), ""), "");
  // The lengths must agree exactly: even an edit without parts is refused on a text that is not
  // empty.
  EXPECT_EQ(apply_text_op(op_of("[]"), "a").error().message, "the edit is for 0 chars, the text has 1");
  EXPECT_EQ(*apply_text_op(op_of(R"([1,"é",1])"), "ab"), "aéb");
  EXPECT_EQ(*apply_text_op(op_of("[2]"), "é!"), "é!");
  EXPECT_EQ(*apply_text_op(op_of(R"([2,"xy",2])"), "abcd"), "abxycd");
  EXPECT_EQ(*apply_text_op(op_of("[2,-2]"), "abcd"), "ab");
  EXPECT_EQ(*apply_text_op(op_of(R"(["→",-1,1])"), "éz"), "→z");
}

TEST(TextOp, DiffTakesThePrefixGreedily) {
  struct Case {
    std::string from, to, wire;
  };
  // The shared start is taken first, so of three equal letters the last one is removed: [2,-1]. A
  // shared end is kept only from what the start left over.
  const Case table[] = {
      {"aaa", "aa", "[2,-1]"},
      {"abc", "abxc", R"([2,"x",1])"},
      {"abc", "axc", R"([1,"x",-1,1])"},
      {"abcd", "abcd", "[4]"},
      {"", "", "[]"},
      {"", "xy", R"(["xy"])"},
      {"xy", "", "[-2]"},
      // Shared leading bytes of different characters are not a shared prefix.
      {"aé", "aè", R"([1,"è",-1])"},
      {"éa", "èa", R"(["è",-1,1])"},
  };
  for (const Case& c : table) {
    const TextOp op = diff_to_text_op(c.from, c.to);
    EXPECT_EQ(wire_of(op), c.wire) << c.from << " -> " << c.to;
    EXPECT_EQ(*apply_text_op(op, c.from), c.to);
    EXPECT_EQ(op.base_len(), count_chars(c.from));
    EXPECT_EQ(op.target_len(), count_chars(c.to));
  }
}

TEST(TextOp, ComposeAndTransformCases) {
  EXPECT_EQ(wire_of(*compose_text_ops(op_of(R"(["a"])"), op_of(R"([1,"b"])"))), R"(["ab"])");
  EXPECT_EQ(wire_of(*compose_text_ops(op_of("[1]"), op_of(R"([1,"x"])"))), R"([1,"x"])");
  // The b is inserted by the first edit and removed by the second, so the composed edit holds no
  // trace of it.
  EXPECT_EQ(wire_of(*compose_text_ops(op_of(R"(["abc"])"), op_of("[1,-1,1]"))), R"(["ac"])");
  EXPECT_EQ(compose_text_ops(op_of("[2]"), op_of("[1]")).error().message, "edits that do not follow each other");

  // Both insert at the same place, and the first argument's text goes in front. The pair's first
  // is the x edit rewritten to follow y, its second the y edit rewritten to follow x.
  auto xy = *transform_text_ops(op_of(R"(["x"])"), op_of(R"(["y"])"));
  EXPECT_EQ(wire_of(xy.first), R"(["x",1])");
  EXPECT_EQ(wire_of(xy.second), R"([1,"y"])");
  EXPECT_EQ(*apply_text_op(xy.second, *apply_text_op(op_of(R"(["x"])"), "")), "xy");
  EXPECT_EQ(*apply_text_op(xy.first, *apply_text_op(op_of(R"(["y"])"), "")), "xy");

  // Both edits remove the second character. After the other edit one character is left for the
  // first to remove, and after the first nothing is left for the other.
  auto removed = *transform_text_ops(op_of("[-2]"), op_of("[1,-1]"));
  EXPECT_EQ(wire_of(removed.first), "[-1]");
  EXPECT_EQ(wire_of(removed.second), "[]");
  EXPECT_EQ(transform_text_ops(op_of("[1]"), op_of("[2]")).error().message, "edits of different texts");
}

TEST(TextOp, PositionsMoveThroughEdits) {
  struct Case {
    std::string wire;
    std::uint64_t from, to;
  };
  // Positions behind a change shift by its length: 7 behind four removed characters becomes 3, and
  // 1 behind two inserted ones becomes 3.
  const Case cases[] = {
      {R"([3,"z",10])", 12, 13},  // a peer's insertion before the caret
      {R"([3,"z",10])", 3, 3},    // at the caret: the caret stays in front
      {"[2,-4,3]", 4, 2},         // a removed range holding the caret: its start
      {"[2,-4,3]", 7, 3},
      {R"([2,"abc",-3,5])", 3, 5},  // inside a replaced range: the end of the new text
      {R"(["ab",5])", 0, 0},
      {R"(["ab",5])", 1, 3},
  };
  for (const Case& c : cases) EXPECT_EQ(map_position(op_of(c.wire), c.from), c.to) << c.wire << " " << c.from;
}

// Random texts over a small alphabet with multi-byte characters, and random
// edits of them made the way an editor makes them: through the diff.
struct RandomEdits {
  // The fixed seed lets a failing round come again on the next run.
  std::mt19937_64 rng{0x5eed};
  // Characters of one to four bytes, and so few of them that repeats are common and a diff often
  // has several places to choose from.
  const std::vector<std::string> alphabet{"a", "b", "é", "→", "\n", " ", "𝄞"};

  std::string text(std::size_t max_chars) {
    std::string out;
    const std::size_t n = rng() % (max_chars + 1);
    for (std::size_t i = 0; i < n; ++i) out += alphabet[rng() % alphabet.size()];
    return out;
  }
  // A few removals and insertions at random character positions.
  std::string edited(std::string s) {
    const int steps = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < steps; ++i) {
      const std::uint64_t chars = count_chars(s);
      // Offsets come from stepping whole characters, so the replacement below never cuts one in
      // two.
      const std::size_t at = advance_chars(s, 0, chars ? rng() % (chars + 1) : 0);
      // Up to three characters, fewer where the text ends sooner.
      const std::size_t cut = advance_chars(s, at, rng() % 4) - at;
      s.replace(at, rng() % 2 ? cut : 0, text(5));
    }
    return s;
  }
};

TEST(TextOp, ConcurrentEditsConvergeOverRandomTexts) {
  RandomEdits r;
  for (int round = 0; round < 3000; ++round) {
    const std::string base = r.text(24);
    const std::string ta = r.edited(base), tb = r.edited(base);
    const TextOp a = diff_to_text_op(base, ta), b = diff_to_text_op(base, tb);
    ASSERT_EQ(*apply_text_op(a, base), ta);
    auto t = transform_text_ops(a, b);
    ASSERT_TRUE(t) << t.error().message;
    // The results cross over: the second edit was rewritten for the text the first one made, and
    // the other way round. Swapped, they would not fit the texts' lengths in general.
    const auto a_then = apply_text_op(t->second, ta);
    const auto b_then = apply_text_op(t->first, tb);
    ASSERT_TRUE(a_then && b_then) << base << " | " << ta << " | " << tb;
    ASSERT_EQ(*a_then, *b_then) << base << " | " << ta << " | " << tb;
    // Normal form survives the transform.
    for (const TextOp* op : {&t->first, &t->second}) {
      const auto& parts = op->parts();
      // No part is empty, no two neighbours are of one kind, and no insertion comes right after a
      // removal.
      for (std::size_t i = 0; i < parts.size(); ++i) {
        ASSERT_GT(parts[i].n, 0u);
        if (i > 0) {
          ASSERT_NE(parts[i].kind, parts[i - 1].kind);
          ASSERT_FALSE(parts[i].kind == TextPart::Kind::Insert && parts[i - 1].kind == TextPart::Kind::Delete);
        }
      }
    }
  }
}

TEST(TextOp, ComposeEqualsApplyingInTurnOverRandomTexts) {
  RandomEdits r;
  for (int round = 0; round < 3000; ++round) {
    const std::string t0 = r.text(24);
    // The second edit starts from the first one's result, unlike the concurrent pair above, as
    // composing needs edits that follow each other.
    const std::string t1 = r.edited(t0), t2 = r.edited(t1);
    const TextOp a = diff_to_text_op(t0, t1), b = diff_to_text_op(t1, t2);
    auto ab = compose_text_ops(a, b);
    ASSERT_TRUE(ab) << ab.error().message;
    ASSERT_EQ(*apply_text_op(*ab, t0), t2) << t0 << " | " << t1 << " | " << t2;
    EXPECT_EQ(ab->base_len(), count_chars(t0));
    EXPECT_EQ(ab->target_len(), count_chars(t2));
    // The wire form reads back as the same edit.
    ASSERT_EQ(op_of(wire_of(*ab)), *ab);
  }
}

}  // namespace
}  // namespace hv::code

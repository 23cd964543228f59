// {found} texts, quoting and the expected-name lists.

#include <gtest/gtest.h>

#include <string>

#include "json/read/messages.h"
#include "json/text/reader.h"
#include "platform/text/quote.h"

namespace hv::json {
namespace {

TEST(Messages, FoundNamesEachKindOfValue) {
  struct Case {
    const char* text;
    const char* found;
  };
  const Case cases[] = {
      {"null", "null"},
      {"true", "boolean `true`"},
      {"false", "boolean `false`"},
      {"5", "integer `5`"},
      {"-3", "integer `-3`"},
      {"1.0", "floating point `1.0`"},
      {"2.5", "floating point `2.5`"},
      {"1e39", "floating point `1e39`"},
      {"-0", "floating point `-0.0`"},
      {R"("heavy")", R"(string "heavy")"},
      {R"("a\tb\r\n\"q\\\u0000\u0001\u007f\u200b é")", R"(string "a\tb\r\n\"q\\\0\u{1}\u{7f}\u{200b} é")"},
      {"[1]", "sequence"},
      {"{}", "map"},
  };
  for (const Case& c : cases) EXPECT_EQ(found(*parse(c.text)), c.found) << c.text;
  EXPECT_EQ(found(Value(), Dialect::Buffered), "unit value");
}

TEST(Messages, QuoteKeepsPrintableTextAndEscapesTheRest) {
  EXPECT_EQ(quote("sword"), R"("sword")");
  EXPECT_EQ(quote("a\"b\\c"), R"("a\"b\\c")");
  EXPECT_EQ(quote("ü€😀 日本"), "\"ü€😀 日本\"");
  EXPECT_EQ(quote("\xC2\xA0\xE2\x80\xA8\xCC\x81"), R"("\u{a0}\u{2028}\u{301}")");
  EXPECT_EQ(quote("\xFF"), R"("\u{fffd}")");
  EXPECT_EQ(quote(""), R"("")");
}

TEST(Messages, ExpectedNameLists) {
  EXPECT_EQ(unknown_field("x", {"radius"}), "unknown field `x`, expected `radius`");
  EXPECT_EQ(unknown_field("x", {"level", "color"}), "unknown field `x`, expected `level` or `color`");
  EXPECT_EQ(unknown_field("x", {"a", "b", "c"}), "unknown field `x`, expected one of `a`, `b`, `c`");
  EXPECT_EQ(unknown_field("x", {}), "unknown field `x`, there are no fields");
  EXPECT_EQ(unknown_variant("Hill", {"hill", "lake"}), "unknown variant `Hill`, expected `hill` or `lake`");
  EXPECT_EQ(unknown_variant("x", {}), "unknown variant `x`, there are no variants");
  EXPECT_EQ(invalid_length(0, "struct EffectEntry with 3 elements"),
            "invalid length 0, expected struct EffectEntry with 3 elements");
  EXPECT_EQ(invalid_value("integer `-1`", "u32"), "invalid value: integer `-1`, expected u32");
  EXPECT_EQ(missing_field("to"), "missing field `to`");
  EXPECT_EQ(duplicate_field("kind"), "duplicate field `kind`");
  EXPECT_EQ(untagged_mismatch("Color"), "data did not match any variant of untagged enum Color");
}

}  // namespace
}  // namespace hv::json

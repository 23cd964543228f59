/*
 * Pins the exact texts that quoting and number formatting produce, as tables of input and expected
 * output, so a change in the underlying json or platform helpers shows up here.
 */
#include "engine/text/text_forms.h"

#include <gtest/gtest.h>

#include <limits>

#include "json/text/numbers.h"
#include "platform/text/quote.h"

namespace hv::engine {
namespace {

// The world's messages quote names and print numbers with the json layer's
// forms; these are the texts they rely on.
TEST(TextForms, QuoteEscapesWhatDoesNotPrint) {
  // The length 8 is spelled out because the text ends in a NUL, which a plain C string would lose.
  // Printable non-ASCII stays as it is, while the invisible U+200B is escaped and an invalid byte
  // becomes U+FFFD.
  const std::pair<std::string, std::string> cases[] = {
      {"cube", "\"cube\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {std::string("t\tr\rn\n0\0", 8), "\"t\\tr\\rn\\n0\\0\""},
      {"bell\x07", "\"bell\\u{7}\""},
      {"del\x7f", "\"del\\u{7f}\""},
      {"caf\xC3\xA9 \xE2\x9C\x93", "\"caf\xC3\xA9 \xE2\x9C\x93\""},
      {"zero\xE2\x80\x8Bwidth", "\"zero\\u{200b}width\""},
      {"bad\xFF", "\"bad\\u{fffd}\""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(quote(in), want);
}

TEST(TextForms, FloatTexts) {
  const float inf = std::numeric_limits<float>::infinity();
  // The debug form marks whole numbers with .0 and turns to an exponent for very large or small
  // values; the plain form always writes out the digits.
  const std::tuple<float, const char*, const char*> cases[] = {
      {1.0f, "1", "1.0"},
      {0.5f, "0.5", "0.5"},
      {-0.25f, "-0.25", "-0.25"},
      {0.0f, "0", "0.0"},
      {0.6f, "0.6", "0.6"},
      {1e20f, "100000000000000000000", "1e20"},
      {1.5e-7f, "0.00000015", "1.5e-7"},
      {123456.7f, "123456.7", "123456.7"},
      {inf, "inf", "inf"},
      {-inf, "-inf", "-inf"},
  };
  for (const auto& [value, plain, debug] : cases) {
    EXPECT_EQ(json::format_plain(value), plain);
    EXPECT_EQ(json::format_debug(value), debug);
  }
}

TEST(TextForms, FixedDecimals) {
  EXPECT_EQ(float_fixed_text(2.5f, 2), "2.50");
  EXPECT_EQ(float_fixed_text(-0.125f, 1), "-0.1");
  EXPECT_EQ(float_fixed_text(std::numeric_limits<float>::infinity(), 3), "inf");
}

}  // namespace
}  // namespace hv::engine

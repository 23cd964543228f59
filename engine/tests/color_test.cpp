/*
 * Checks both directions of colour conversion: resolve_color turns hex text or three sRGB channels
 * into linear light or an error message, and color_to_rgb8 turns linear light back into hex text.
 * Linear results are compared within 1e-6, messages and hex text exactly.
 */
#include <gtest/gtest.h>

#include <limits>

#include "engine/math/color.h"
#include "engine/tests/shared_helpers.h"

namespace hv::engine {
namespace {

using testing::kInf;

struct ColorCase {
  const char* label;
  Color color;
  Vec3 want;
};

TEST(Color, ResolvesTextsAndListsToLinearRgb) {
  const float half = 0.2140411f;   // 0.5 through the sRGB transfer
  const float grey = 0.2158605f;   // 128 / 255 through the transfer
  // Text is trimmed, may lack the # or repeat it, and three digits are doubled: #f80 reads as
  // ff8800, where 0x88 is 136 / 255, about 0.533, or 0.246 in linear light. List channels are
  // clamped to 0..1 first. Up to 0.04045 the transfer is a plain division by 12.92.
  const ColorCase cases[] = {
      {"#ffffff", std::string("#ffffff"), {1, 1, 1}},
      {"ffffff", std::string("ffffff"), {1, 1, 1}},
      {"#FFF", std::string("#FFF"), {1, 1, 1}},
      {"spaces", std::string("  #fff \t"), {1, 1, 1}},
      {"no-break space", std::string("\xC2\xA0#fff"), {1, 1, 1}},
      {"##fff", std::string("##fff"), {1, 1, 1}},
      {"#000", std::string("#000"), {0, 0, 0}},
      {"#808080", std::string("#808080"), {grey, grey, grey}},
      {"#f00 digit doubling", std::string("#f80"), {1, 0.2462014f, 0}},
      {"list zeros", std::array<float, 3>{0, 0, 0}, {0, 0, 0}},
      {"list half", std::array<float, 3>{0.5f, 0.5f, 0.5f}, {half, half, half}},
      {"list clamped", std::array<float, 3>{2, -1, 0.5f}, {1, 0, half}},
      {"linear branch", std::array<float, 3>{0.04045f, 0, 0}, {0.04045f / 12.92f, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto got = resolve_color(c.color);
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_NEAR(got->x, c.want.x, 1e-6f);
    EXPECT_NEAR(got->y, c.want.y, 1e-6f);
    EXPECT_NEAR(got->z, c.want.z, 1e-6f);
  }
}

TEST(Color, RefusesMalformedColoursWithAMessage) {
  // Messages quote the text as it was given, untrimmed, with quotes, backslashes and newlines
  // escaped. Infinite and NaN channels are refused, though finite ones out of range are clamped.
  const std::pair<Color, const char*> cases[] = {
      {std::string("#ff00"), "bad color \"#ff00\", use \"#rrggbb\""},
      {std::string("#gg0000"), "bad color \"#gg0000\", use \"#rrggbb\""},
      {std::string("red"), "bad color \"red\", use \"#rrggbb\""},
      {std::string(""), "bad color \"\", use \"#rrggbb\""},
      {std::string(" #12 "), "bad color \" #12 \", use \"#rrggbb\""},
      {std::string("a\"b\\c\n"), "bad color \"a\\\"b\\\\c\\n\", use \"#rrggbb\""},
      {std::array<float, 3>{1, kInf, 0}, "color channels must be numbers from 0 to 1, not [1.0, inf, 0.0]"},
      {std::array<float, 3>{std::numeric_limits<float>::quiet_NaN(), 0.25f, -kInf},
       "color channels must be numbers from 0 to 1, not [NaN, 0.25, -inf]"},
  };
  for (const auto& [color, message] : cases) {
    auto got = resolve_color(color);
    ASSERT_FALSE(got) << message;
    EXPECT_EQ(got.error().message, message);
  }
}

TEST(Color, WritesLinearColoursAsRgb8Text) {
  // Linear 0.5 encodes to about 0.7354, which times 255 is 187.5 and rounds to 188, or bc. Values
  // outside 0..1 are clamped, and NaN becomes 00.
  EXPECT_EQ(color_to_rgb8({1, 0, 0.5f}), "#ff00bc");
  EXPECT_EQ(color_to_rgb8({0.7f, 0.7f, 0.7f}), "#dadada");
  EXPECT_EQ(color_to_rgb8({2, -1, std::numeric_limits<float>::quiet_NaN()}), "#ff0000");
  // A colour text survives the trip through linear light.
  auto grey = resolve_color(std::string("#808080"));
  EXPECT_EQ(color_to_rgb8(*grey), "#808080");
}

}  // namespace
}  // namespace hv::engine

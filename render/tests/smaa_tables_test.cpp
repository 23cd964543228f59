// SMAA's lookup tables: their sizes and texels worked out by hand from the
// published method.

#include <gtest/gtest.h>

#include <string_view>

#include "platform/text/fnv1a.h"
#include "render/post/smaa_tables.h"

namespace hv::render {
namespace {

std::pair<int, int> area_at(uint32_t x, uint32_t y) {
  const auto& t = smaa_area_table();
  const size_t at = (size_t(y) * kSmaaAreaWidth + x) * 2;
  return {t[at], t[at + 1]};
}

uint64_t smaa_table_digest(const std::vector<uint8_t>& bytes) {
  return fnv1a64(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

TEST(SmaaTables, HaveThePublishedSizes) {
  EXPECT_EQ(smaa_area_table().size(), 179200u);
  EXPECT_EQ(smaa_search_table().size(), 1024u);
}

// Digests of the tables the published generator scripts write, byte for
// byte, taken when this generator was checked against them.
TEST(SmaaTables, AreWhatThePublishedGeneratorsWrite) {
  EXPECT_EQ(smaa_table_digest(smaa_area_table()), 0x247a58bbba65292dull);
  EXPECT_EQ(smaa_table_digest(smaa_search_table()), 0x21c1fcf0aa631065ull);
}

TEST(SmaaTables, OrthogonalAreasMatchTheirGeometry) {
  struct Case {
    uint32_t x, y;
    std::pair<int, int> want;
    const char* why;
  };
  const Case cases[] = {
      // Pattern 0 (a line with no crossing edges) is never smoothed.
      {5, 7, {0, 0}, "pattern 0"},
      // Pattern 1 at distances 0, 0, offset 0: the line from (0, -0.5) to
      // (0.5, 0) leaves a triangle of 0.5 x 0.5 / 2 = 0.125 below the edge.
      {48, 0, {31, 0}, "pattern 1, both distances 0"},
      // Pattern 4 mirrors it above the edge.
      {16, 0, {0, 31}, "pattern 4, both distances 0"},
      // Pattern 7 at distances 0, 0: a Z from (0, 0.5) to (1, -0.5) through the
      // pixel: triangles of 0.5 x 0.5 / 2 on each side.
      {64, 48, {31, 31}, "pattern 7, both distances 0"},
      // Pattern 1 with the left distance beyond the right one is not an L at this pixel.
      {48 + 2, 1, {0, 0}, "pattern 1, left 4 > right 1"},
      // Crossing both ways (pattern 15) blends nothing.
      {79, 79, {0, 0}, "pattern 15"},
  };
  for (const Case& c : cases) EXPECT_EQ(area_at(c.x, c.y), c.want) << c.why;
}

TEST(SmaaTables, TheDiagonalHalfEndsAfterFiveOffsetsAndTheOrthogonalHalfFillsSeven) {
  int diagonal_tail = 0, ortho_last = 0;
  for (uint32_t y = 400; y < 560; ++y)
    for (uint32_t x = 80; x < 160; ++x) diagonal_tail += area_at(x, y) != std::pair{0, 0};
  for (uint32_t y = 480; y < 560; ++y)
    for (uint32_t x = 0; x < 80; ++x) ortho_last += area_at(x, y) != std::pair{0, 0};
  EXPECT_EQ(diagonal_tail, 0);
  EXPECT_GT(ortho_last, 0);
}

TEST(SmaaTables, SearchLengthsAreZeroOneOrTwoSteps) {
  const auto& t = smaa_search_table();
  for (uint8_t v : t) EXPECT_TRUE(v == 0 || v == 127 || v == 254) << int(v);
  // Row r holds fetches 32 - r (in 32nds) of the top edges; columns 0..32
  // fetches of the left edges for searches to the left, 33.. to the right.
  // Top fetch 28/32 is both lower edges on; left fetch 0 is no edge at all:
  // two more steps either way.
  EXPECT_EQ(t[4 * 64 + 0], 254);
  EXPECT_EQ(t[4 * 64 + 33], 254);
  // Left fetch 1/32 is the upper-left crossing edge alone, which stops a
  // search to the right after one step but not one to the left.
  EXPECT_EQ(t[4 * 64 + 1], 254);
  EXPECT_EQ(t[4 * 64 + 34], 127);
  // Left fetch 1 is all four crossing edges: column 32, the left half's
  // last, one step to the left (the nearer crossing ends the line), where
  // column 33 starts the right half with no crossing edge at all.
  EXPECT_EQ(t[4 * 64 + 32], 127);
  // 17/32 is no fetch of any edge pattern.
  EXPECT_EQ(t[15 * 64 + 0], 0);
}

}  // namespace
}  // namespace hv::render

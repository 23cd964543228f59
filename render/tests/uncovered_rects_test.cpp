// Rectangles with others taken out, checked pixel by pixel on a small grid:
// what is left is every pixel of the rectangles that no cover holds, each
// once, and nothing else.

#include <gtest/gtest.h>

#include <vector>

#include "render/gpu/uncovered_rects.h"

namespace hv::render {
namespace {

constexpr int kGrid = 24;

bool holds(const VkRect2D& r, int x, int y) {
  return x >= r.offset.x && y >= r.offset.y && x < r.offset.x + int(r.extent.width) &&
         y < r.offset.y + int(r.extent.height);
}

TEST(UncoveredRects, LeaveEachUncoveredPixelOnceAndNoOther) {
  struct Case {
    const char* what;
    std::vector<VkRect2D> rects, covers;
    size_t pieces;  // how many rectangles are left
  };
  const Case cases[] = {
      {"no cover", {{{0, 0}, {10, 4}}, {{0, 4}, {3, 6}}}, {}, 2},
      {"a cover beside them", {{{0, 0}, {10, 4}}}, {{{10, 0}, {5, 5}}}, 1},
      {"a hole in the middle", {{{2, 2}, {12, 12}}}, {{{5, 6}, {3, 2}}}, 4},
      {"covered whole and more", {{{2, 2}, {6, 6}}}, {{{0, 0}, {20, 20}}}, 0},
      {"across one edge", {{{2, 2}, {10, 10}}}, {{{8, 0}, {10, 20}}}, 1},
      {"into one corner", {{{2, 2}, {10, 10}}}, {{{0, 0}, {5, 5}}}, 2},
      {"an empty cover", {{{2, 2}, {10, 10}}}, {{{4, 4}, {0, 5}}}, 1},
      {"two covers meeting", {{{0, 0}, {20, 6}}}, {{{0, 0}, {12, 6}}, {{12, 0}, {8, 6}}}, 0},
      // The bands round a view, each under a dock or a bar.
      {"bands under panels",
       {{{0, 0}, {24, 3}}, {{0, 20}, {24, 4}}, {{0, 3}, {5, 17}}, {{19, 3}, {5, 17}}},
       {{{0, 0}, {24, 3}}, {{0, 20}, {24, 4}}, {{0, 3}, {5, 18}}, {{19, 2}, {5, 18}}},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<VkRect2D> left = uncovered_rects(c.rects, c.covers);
    EXPECT_EQ(left.size(), c.pieces);
    for (int y = 0; y < kGrid; ++y) {
      for (int x = 0; x < kGrid; ++x) {
        bool wanted = false, covered = false;
        for (const VkRect2D& r : c.rects) wanted |= holds(r, x, y);
        for (const VkRect2D& r : c.covers) covered |= holds(r, x, y);
        int times = 0;
        for (const VkRect2D& r : left) times += holds(r, x, y) ? 1 : 0;
        EXPECT_EQ(times, wanted && !covered ? 1 : 0) << "pixel " << x << ", " << y;
      }
    }
  }
}

}  // namespace
}  // namespace hv::render

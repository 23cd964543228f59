// The G mark's path reader as tables: numbers as the paths write them, the
// commands it knows, relative moves, repeated curves, the step limit, and
// the four parts' texts and fans.

#include <gtest/gtest.h>

#include "player/pages/me/google_mark.h"

namespace hv::player {
namespace {

std::vector<float> numbers(std::string_view text) {
  std::vector<float> out;
  for (const PathToken& t : path_tokens(text))
    if (auto* n = std::get_if<float>(&t)) out.push_back(*n);
  return out;
}

TEST(GoogleMark, NumbersAsThePathsWriteThem) {
  struct Case {
    const char* text;
    std::vector<float> values;
  } cases[] = {
      {".27", {0.27f}},
      {"-.48", {-0.48f}},
      {"30.47", {30.47f}},
      {"2.38 30.47", {2.38f, 30.47f}},
      {"6.85-6.85", {6.85f, -6.85f}},
      {"+3,4\t5\r\n6", {3, 4, 5, 6}},
      // A second point starts a number of its own.
      {"1.2.3", {1.2f, 0.3f}},
      {"-3.14.76-4.59", {-3.14f, 0.76f, -4.59f}},
      {"..5", {0, 0.5f}},
      {"-", {0}},
  };
  for (const Case& c : cases) EXPECT_EQ(numbers(c.text), c.values) << c.text;
  const std::vector<PathToken> tokens = path_tokens("M24 9.5c3.54 0z");
  ASSERT_EQ(tokens.size(), 7u);
  EXPECT_EQ(std::get<char>(tokens[0]), 'M');
  EXPECT_EQ(std::get<char>(tokens[3]), 'c');
  EXPECT_EQ(std::get<char>(tokens[6]), 'z');
}

TEST(GoogleMark, Commands) {
  using P = std::vector<PathPoint>;
  struct Case {
    const char* text;
    P points;
  } cases[] = {
      {"M1 2L3 4", {{1, 2}, {3, 4}}},
      {"M1 2l3 4", {{1, 2}, {4, 6}}},
      // Pairs after a move are lines, relative after a relative move.
      {"m1 2 3 4 5 6", {{1, 2}, {4, 6}, {9, 12}}},
      {"M1 2 3 4", {{1, 2}, {3, 4}}},
      {"M1 2H5V7h1v-2", {{1, 2}, {5, 2}, {5, 7}, {6, 7}, {6, 5}}},
      {"M1 2L5 5z", {{1, 2}, {5, 5}, {1, 2}}},
      // After a close, numbers draw lines.
      {"M1 2L5 5z 9 9", {{1, 2}, {5, 5}, {1, 2}, {9, 9}}},
      // A missing number reads as 0.
      {"M1 2L", {{1, 2}, {0, 0}}},
  };
  for (const Case& c : cases) EXPECT_EQ(flatten_path(c.text), c.points) << c.text;
}

TEST(GoogleMark, CurvesRepeatAndReflect) {
  // Twelve numbers after C: two curves of eight points each.
  const auto two = flatten_path("M0 0C0 1 1 1 1 0 1 -1 2 -1 2 0");
  ASSERT_EQ(two.size(), 1u + 16);
  EXPECT_EQ(two[8], (PathPoint{1, 0}));
  EXPECT_EQ(two[16], (PathPoint{2, 0}));
  // The curve's middle: B(1/2) of (0,0) (0,1) (1,1) (1,0).
  EXPECT_FLOAT_EQ(two[4].x, 0.5f);
  EXPECT_FLOAT_EQ(two[4].y, 0.75f);
  // Relative control points from where the curve starts.
  const auto rel = flatten_path("M10 10c0 1 1 1 1 0");
  EXPECT_EQ(rel.back(), (PathPoint{11, 10}));
  // s reflects the last control point: (1,1) about (1,0) is (1,-1).
  const auto smooth = flatten_path("M0 0C0 1 1 1 1 0s1 -1 1 0");
  const auto same = flatten_path("M0 0C0 1 1 1 1 0C1 -1 2 -1 2 0");
  ASSERT_EQ(smooth.size(), same.size());
  for (std::size_t i = 0; i < smooth.size(); ++i) {
    EXPECT_NEAR(smooth[i].x, same[i].x, 1e-5);
    EXPECT_NEAR(smooth[i].y, same[i].y, 1e-5);
  }
  // Without a curve before it, s starts from the current point.
  const auto plain = flatten_path("M0 0s1 1 2 0");
  const auto as_c = flatten_path("M0 0C0 0 1 1 2 0");
  EXPECT_EQ(plain, as_c);
}

TEST(GoogleMark, StopsAfter4000Steps) {
  std::string text = "M0 0";
  for (int i = 0; i < 5000; ++i) text += "L1 1";
  // The move is step one; 3,999 lines follow it.
  EXPECT_EQ(flatten_path(text).size(), 4000u);
  // Letters it does not know read nothing and still move on.
  EXPECT_EQ(flatten_path("M1 1QQQ").size(), 1u);
}

TEST(GoogleMark, TheFourParts) {
  struct Case {
    std::size_t length;
    PathPoint first;
    ui::Rgba colour;
  } cases[] = {
      {135, {24, 9.5f}, {234, 67, 53, 255}},
      {121, {46.98f, 24.55f}, {66, 133, 244, 255}},
      {128, {10.53f, 28.59f}, {251, 188, 5, 255}},
      {139, {24, 48}, {52, 168, 83, 255}},
  };
  const auto parts = google_mark_parts();
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(parts[i].path.size(), cases[i].length);
    const auto points = flatten_path(parts[i].path);
    ASSERT_GE(points.size(), 3u);
    EXPECT_EQ(points.front(), cases[i].first);
    // Each part closes on its first point and stays in the 48-unit box.
    EXPECT_NEAR(points.back().x, cases[i].first.x, 1e-3);
    EXPECT_NEAR(points.back().y, cases[i].first.y, 1e-3);
    for (const PathPoint& p : points) {
      EXPECT_GE(p.x, -0.01f);
      EXPECT_LE(p.x, 48.01f);
      EXPECT_GE(p.y, -0.01f);
      EXPECT_LE(p.y, 48.01f);
    }
    EXPECT_EQ(parts[i].colour.r, cases[i].colour.r);
    EXPECT_EQ(parts[i].colour.g, cases[i].colour.g);
    EXPECT_EQ(parts[i].colour.b, cases[i].colour.b);
  }
}

TEST(GoogleMark, FansMeetAtTheCentroid) {
  const std::vector<PathPoint> square{{0, 0}, {4, 0}, {4, 2}, {0, 2}};
  const auto fan = fan_vertices(square);
  ASSERT_EQ(fan.size(), 5u);
  EXPECT_EQ(fan[0], (PathPoint{2, 1}));
  EXPECT_EQ(fan[1], square[0]);
  EXPECT_TRUE(fan_vertices(std::vector<PathPoint>{{0, 0}, {1, 1}}).empty());
}

}  // namespace
}  // namespace hv::player

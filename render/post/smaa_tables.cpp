#include "render/post/smaa_tables.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

namespace hv::render {

namespace {

// The subsample offsets SMAA's modes look the table up with.
constexpr double kOrthoOffsets[7] = {0.0, -0.25, 0.25, -0.125, 0.125, -0.375, 0.375};
constexpr double kDiagOffsets[5][2] = {{0.0, 0.0}, {0.25, -0.25}, {-0.25, 0.25}, {0.125, -0.125}, {-0.125, 0.125}};
constexpr int kOrthoSize = 16;  // distances 0..15, squared when looked up
constexpr int kDiagSize = 20;
constexpr int kDiagSamples = 30;
constexpr double kSmoothMaxDistance = 32;

// Where each of the 16 edge patterns sits, in units of the pattern's size.
constexpr int kOrthoPlace[16][2] = {{0, 0}, {3, 0}, {0, 3}, {3, 3}, {1, 0}, {4, 0}, {1, 3}, {4, 3},
                                    {0, 1}, {3, 1}, {0, 4}, {3, 4}, {1, 1}, {4, 1}, {1, 4}, {4, 4}};
constexpr int kDiagPlace[16][2] = {{0, 0}, {1, 0}, {0, 2}, {1, 2}, {2, 0}, {3, 0}, {2, 2}, {3, 2},
                                   {0, 1}, {1, 1}, {0, 3}, {1, 3}, {2, 1}, {3, 1}, {2, 3}, {3, 3}};

struct Pt {
  double x = 0, y = 0;
};
struct Pair {
  double a = 0, b = 0;
};

Pair operator+(Pair l, Pair r) { return {l.a + r.a, l.b + r.b}; }
Pair half(Pair p) { return {p.a / 2.0, p.b / 2.0}; }

// The area under the line p1 -> p2 over the pixel x .. x + 1, split into
// the part below the edge and the part above it.
Pair ortho_line_area(Pt p1, Pt p2, double x) {
  const double dx = p2.x - p1.x, dy = p2.y - p1.y;
  const double x1 = x, x2 = x + 1.0;
  const double y1 = p1.y + dy * (x1 - p1.x) / dx;
  const double y2 = p1.y + dy * (x2 - p1.x) / dx;
  const bool inside = (x1 >= p1.x && x1 < p2.x) || (x2 > p1.x && x2 <= p2.x);
  if (!inside) return {};
  const bool trapezoid =
      std::copysign(1.0, y1) == std::copysign(1.0, y2) || std::abs(y1) < 1e-4 || std::abs(y2) < 1e-4;
  if (trapezoid) {
    const double a = (y1 + y2) / 2.0;
    return a < 0.0 ? Pair{std::abs(a), 0.0} : Pair{0.0, std::abs(a)};
  }
  // The line crosses the pixel's axis: two triangles.
  const double xc = -p1.y * dx / dy + p1.x;
  double whole = 0;
  const double frac = std::modf(xc, &whole);
  const double a1 = xc > p1.x ? y1 * frac / 2.0 : 0.0;
  const double a2 = xc < p2.x ? y2 * (1.0 - frac) / 2.0 : 0.0;
  const double a = std::abs(a1) > std::abs(a2) ? a1 : -a2;
  return a < 0.0 ? Pair{std::abs(a1), std::abs(a2)} : Pair{std::abs(a2), std::abs(a1)};
}

// Short U shapes are rounded off, fading out by SMOOTH_MAX_DISTANCE.
Pair smooth_u(double d, Pair a1, Pair a2) {
  const double p = std::clamp(d / kSmoothMaxDistance, 0.0, 1.0);
  const auto smooth = [&](Pair a) {
    const Pair b{std::sqrt(a.a * 2.0) * 0.5, std::sqrt(a.b * 2.0) * 0.5};
    return Pair{b.a + (a.a - b.a) * p, b.b + (a.b - b.b) * p};
  };
  return smooth(a1) + smooth(a2);
}

Pair ortho_area(int pattern, int left, int right, double offset) {
  const double d = left + right + 1;
  const double o1 = 0.5 + offset, o2 = 0.5 + offset - 1.0;
  const double x = left;
  const auto line = [&](Pt p1, Pt p2) { return ortho_line_area(p1, p2, x); };
  // A Z shape is blended with its two L halves when the offset is not 0, so
  // that its middle and its sides agree.
  const auto z_shape = [&](double from, double to) {
    if (std::abs(offset) > 0.0) {
      const Pair whole = line({0.0, from}, {d, to});
      const Pair halves = line({0.0, from}, {d / 2.0, 0.0}) + line({d / 2.0, 0.0}, {d, to});
      return half(whole + halves);
    }
    return line({0.0, from}, {d, to});
  };
  switch (pattern) {
    case 1: return left <= right ? line({0.0, o2}, {d / 2.0, 0.0}) : Pair{};
    case 2: return left >= right ? line({d / 2.0, 0.0}, {d, o2}) : Pair{};
    case 3: return smooth_u(d, line({0.0, o2}, {d / 2.0, 0.0}), line({d / 2.0, 0.0}, {d, o2}));
    case 4: return left <= right ? line({0.0, o1}, {d / 2.0, 0.0}) : Pair{};
    case 6: return z_shape(o1, o2);
    case 7: return line({0.0, o1}, {d, o2});
    case 8: return left >= right ? line({d / 2.0, 0.0}, {d, o1}) : Pair{};
    case 9: return z_shape(o2, o1);
    case 11: return line({0.0, o2}, {d, o1});
    case 12: return smooth_u(d, line({0.0, o1}, {d / 2.0, 0.0}), line({d / 2.0, 0.0}, {d, o1}));
    case 13: return line({0.0, o2}, {d, o1});
    case 14: return line({0.0, o1}, {d, o2});
    default: return {};  // 0, 5, 10, 15: nothing to smooth
  }
}

// The share of the pixel at p (a unit square) on the positive side of the
// line p1 -> p2, by brute-force sampling.
double diag_coverage(Pt p1, Pt p2, Pt p) {
  if (p1.x == p2.x && p1.y == p2.y) return 1.0;
  const double xm = (p1.x + p2.x) / 2.0, ym = (p1.y + p2.y) / 2.0;
  const double a = p2.y - p1.y, b = p1.x - p2.x;
  int hits = 0;
  for (int i = 0; i < kDiagSamples; ++i) {
    for (int j = 0; j < kDiagSamples; ++j) {
      const double x = p.x + i / double(kDiagSamples - 1);
      const double y = p.y + j / double(kDiagSamples - 1);
      if (a * (x - xm) + b * (y - ym) > 0) ++hits;
    }
  }
  return double(hits) / (kDiagSamples * kDiagSamples);
}

Pair diag_area(int pattern, int left, int right, const double offset[2]) {
  const double d = left + right + 1;
  const auto area = [&](Pt p1, Pt p2) {
    p2 = {p2.x + d, p2.y + d};
    if (kDiagPlace[pattern][0] > 0) p1 = {p1.x + offset[0], p1.y + offset[1]};
    if (kDiagPlace[pattern][1] > 0) p2 = {p2.x + offset[0], p2.y + offset[1]};
    const double a1 = diag_coverage(p1, p2, {1.0 + left, 0.0 + left});
    const double a2 = diag_coverage(p1, p2, {1.0 + left, 1.0 + left});
    return Pair{1.0 - a1, a2};
  };
  // Where an end is not known, both possible endings are blended.
  const auto both = [&](Pt a1, Pt b1, Pt a2, Pt b2) { return half(area(a1, b1) + area(a2, b2)); };
  switch (pattern) {
    case 0: return both({1, 1}, {1, 1}, {1, 0}, {1, 0});
    case 1: return both({1, 0}, {0, 0}, {1, 0}, {1, 0});
    case 2: return both({0, 0}, {1, 0}, {1, 0}, {1, 0});
    case 3: return area({1, 0}, {1, 0});
    case 4: return both({1, 1}, {0, 0}, {1, 1}, {1, 0});
    case 5: return both({1, 1}, {0, 0}, {1, 0}, {1, 0});
    case 6: return area({1, 1}, {1, 0});
    case 7: return both({1, 1}, {1, 0}, {1, 0}, {1, 0});
    case 8: return both({0, 0}, {1, 1}, {1, 0}, {1, 1});
    case 9: return area({1, 0}, {1, 1});
    case 10: return both({0, 0}, {1, 1}, {1, 0}, {1, 0});
    case 11: return both({1, 0}, {1, 1}, {1, 0}, {1, 0});
    case 12: return area({1, 1}, {1, 1});
    case 13: return both({1, 1}, {1, 1}, {1, 0}, {1, 1});
    case 14: return both({1, 1}, {1, 1}, {1, 1}, {1, 0});
    default: return both({1, 1}, {1, 1}, {1, 0}, {1, 0});
  }
}

uint8_t to_byte(double v) { return static_cast<uint8_t>(std::clamp(int(255.0 * v), 0, 255)); }

std::vector<uint8_t> make_area_table() {
  std::vector<uint8_t> table(size_t(kSmaaAreaWidth) * kSmaaAreaHeight * 2, 0);
  const auto put = [&](int x, int y, Pair v) {
    const size_t at = (size_t(y) * kSmaaAreaWidth + x) * 2;
    table[at] = to_byte(v.a);
    table[at + 1] = to_byte(v.b);
  };
  for (int slot = 0; slot < 7; ++slot) {
    for (int pattern = 0; pattern < 16; ++pattern) {
      for (int left = 0; left < kOrthoSize; ++left) {
        for (int right = 0; right < kOrthoSize; ++right) {
          // Distances are stored squared, to reach further in the same size.
          const Pair v = ortho_area(pattern, left * left, right * right, kOrthoOffsets[slot]);
          put(left + kOrthoSize * kOrthoPlace[pattern][0],
              5 * kOrthoSize * slot + right + kOrthoSize * kOrthoPlace[pattern][1], v);
        }
      }
    }
  }
  for (int slot = 0; slot < 5; ++slot) {
    for (int pattern = 0; pattern < 16; ++pattern) {
      for (int left = 0; left < kDiagSize; ++left) {
        for (int right = 0; right < kDiagSize; ++right) {
          const Pair v = diag_area(pattern, left, right, kDiagOffsets[slot]);
          put(5 * kOrthoSize + left + kDiagSize * kDiagPlace[pattern][0],
              4 * kDiagSize * slot + right + kDiagSize * kDiagPlace[pattern][1], v);
        }
      }
    }
  }
  return table;
}

using Edges = std::array<int, 4>;

// A bilinear fetch at (-0.25, -0.125) from the current pixel, in 32nds.
int fetch_32nds(const Edges& e) {
  const int a = 32 * e[0] + 24 * (e[1] - e[0]);
  const int b = 32 * e[2] + 24 * (e[3] - e[2]);
  return a + (b - a) * 7 / 8;
}

int delta_left(const Edges& left, const Edges& top) {
  int d = 0;
  if (top[3] == 1) d += 1;
  if (d == 1 && top[2] == 1 && left[1] != 1 && left[3] != 1) d += 1;
  return d;
}

int delta_right(const Edges& left, const Edges& top) {
  int d = 0;
  if (top[3] == 1 && left[1] != 1 && left[3] != 1) d += 1;
  if (d == 1 && top[2] == 1 && left[0] != 1 && left[2] != 1) d += 1;
  return d;
}

std::vector<uint8_t> make_search_table() {
  std::map<int, Edges> edges_of;  // which edges a fetched value stands for
  for (int bits = 0; bits < 16; ++bits) {
    const Edges e{(bits >> 3) & 1, (bits >> 2) & 1, (bits >> 1) & 1, bits & 1};
    edges_of[fetch_32nds(e)] = e;
  }
  // 66 x 33: deltas to the left, then to the right; unreachable fetches stay 0.
  std::array<std::array<uint8_t, 66>, 33> full{};
  for (int x = 0; x < 33; ++x) {
    for (int y = 0; y < 33; ++y) {
      const auto left = edges_of.find(x), top = edges_of.find(y);
      if (left == edges_of.end() || top == edges_of.end()) continue;
      full[y][x] = static_cast<uint8_t>(127 * delta_left(left->second, top->second));
      full[y][33 + x] = static_cast<uint8_t>(127 * delta_right(left->second, top->second));
    }
  }
  // Stored cropped to rows 17..32 and columns 0..63, upside down.
  std::vector<uint8_t> table(size_t(kSmaaSearchWidth) * kSmaaSearchHeight);
  for (uint32_t row = 0; row < kSmaaSearchHeight; ++row)
    for (uint32_t col = 0; col < kSmaaSearchWidth; ++col) table[row * kSmaaSearchWidth + col] = full[32 - row][col];
  return table;
}

}  // namespace

const std::vector<uint8_t>& smaa_area_table() {
  static const std::vector<uint8_t> table = make_area_table();
  return table;
}

const std::vector<uint8_t>& smaa_search_table() {
  static const std::vector<uint8_t> table = make_search_table();
  return table;
}

}  // namespace hv::render

/*
 * Computes the mark from a handful of parameters and splits it into quadrilaterals in the order
 * they must be painted. centre_line samples a closed figure eight, mark_outline gives each sample
 * a width and two edge points, and mark_quads joins neighbouring samples. build_mark_level then
 * separates the strand that passes over the crossing from the rest and adds its halo and the cut.
 * Lengths are in units of the loop radius, with y pointing up.
 */
#include "ui/mark/mark_geometry.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>

namespace hv::ui {

namespace {

// Finest first, and mark_fit picks by this index. The values follow the field order of MarkParams.
constexpr MarkParams kMarkLevels[3] = {
    {480, 40, 0.48f, 0.45f, 0.085f, 0.05f, 0.85f, 0.1f, 0.62f, true},
    {240, 40, 0.58f, 0.62f, 0.17f, 0.05f, 0.85f, 0.1f, 0.62f, false},
    {160, 40, 0.64f, 0.78f, 0.27f, 0.05f, 0.85f, 0.1f, 0.62f, false},
};

constexpr double kPi = std::numbers::pi;

double radians(double degrees) { return degrees * kPi / 180.0; }

struct CentreLine {
  std::vector<MarkPoint> points;
  float length = 0;
};

// Walks one lap by arc length u: from the crossing at the origin along half a diagonal, round the
// right loop, down the other diagonal, round the left loop and back. e is half a diagonal and f
// the arc of one loop. At 40 degrees they are about 1.192 and 4.538, so a lap is about 13.84, and
// the origin is passed at u = 0 and again at length / 2.
CentreLine centre_line(const MarkParams& p) {
  const double a = radians(p.angle);
  const double s = std::sin(a), c = std::cos(a);
  const double e = std::sqrt(1 / (s * s) - 1);
  const double f = 2 * a + kPi;
  const double length = 4 * e + 2 * f;
  const uint64_t n = p.sample_count;
  std::vector<MarkPoint> raw(n);
  for (uint64_t i = 0; i < n; ++i) {
    const double u = static_cast<double>(i) * length / static_cast<double>(n);
    double x, y;
    if (u < e) {
      x = c * u, y = s * u;
    } else if (u < f + e) {
      const double t = (e - u) + (a + kPi / 2);
      x = std::cos(t) + 1 / s, y = std::sin(t);
    } else if (u < f + 3 * e) {
      const double w = u - (f + 2 * e);
      x = -w * c, y = w * s;
    } else if (u < 2 * f + 3 * e) {
      const double t = u - 3 * e - f + (kPi / 2 - a);
      x = std::cos(t) - 1 / s, y = std::sin(t);
    } else {
      x = c * (u - length), y = s * (u - length);
    }
    raw[i] = {static_cast<float>(x), static_cast<float>(y)};
  }

  // Half the averaging window, in samples: 0.1 over a step of 13.84 / 480 rounds to 3, so 7 points
  // are averaged. With 160 samples it is 1, and the line stays unsmoothed.
  const auto k = static_cast<int64_t>(std::llround(p.smoothing / (length / static_cast<double>(n))));
  if (k < 2 || n == 0) return {raw, static_cast<float>(length)};
  std::vector<MarkPoint> smooth(n);
  const auto count = static_cast<int64_t>(n);
  for (int64_t i = 0; i < count; ++i) {
    double sx = 0, sy = 0;
    for (int64_t j = i - k; j <= i + k; ++j) {
      // % keeps the sign of its left side, so count is added before the second one: index -1 of
      // 480 becomes 479, and the average runs across the seam.
      const MarkPoint& q = raw[static_cast<size_t>(((j % count) + count) % count)];
      sx += q.x, sy += q.y;
    }
    smooth[static_cast<size_t>(i)] = {static_cast<float>(sx / double(2 * k + 1)),
                                      static_cast<float>(sy / double(2 * k + 1))};
  }
  return {smooth, static_cast<float>(length)};
}

}  // namespace

std::span<const MarkParams, 3> mark_level_params() { return std::span<const MarkParams, 3>(kMarkLevels); }

MarkOutline mark_outline(const MarkParams& p, float extra_width) {
  const CentreLine line = centre_line(p);
  const size_t n = line.points.size();
  const double b = radians(p.angle - 90);
  MarkOutline out;
  out.length = line.length;
  out.samples.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const MarkPoint& prev = line.points[(i + n - 1) % n];
    const MarkPoint& next = line.points[(i + 1) % n];
    const double phi = std::atan2(double(next.y) - prev.y, double(next.x) - prev.x);
    const double sb = std::sin(phi - b);
    // Width follows direction. On the fine level the diagonal at 40 degrees is square to b = -50
    // and gets the full 0.48, while the one at 140 degrees gets about 0.224. extra_width is added
    // afterwards, so it widens the ribbon evenly.
    const double w = p.stroke_width * (p.thin_ratio + (1 - p.thin_ratio) * sb * sb) + extra_width;
    const double mx = -std::sin(phi), my = std::cos(phi);
    const MarkPoint& q = line.points[i];
    out.samples[i] = {{static_cast<float>(q.x + mx * w / 2), static_cast<float>(q.y + my * w / 2)},
                      {static_cast<float>(q.x - mx * w / 2), static_cast<float>(q.y - my * w / 2)},
                      static_cast<float>(phi),
                      static_cast<float>(w)};
  }
  return out;
}

MarkQuads mark_quads(const MarkParams& p, float extra_width) {
  const MarkOutline outline = mark_outline(p, extra_width);
  const size_t n = outline.samples.size();
  MarkQuads out;
  out.length = outline.length;
  out.quads.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const OutlineSample& a = outline.samples[i];
    // The modulo closes the ribbon from the last sample to the first. Neighbouring quads copy the
    // same sample points, so mark_batch_shapes can compare their corners with ==.
    const OutlineSample& b = outline.samples[(i + 1) % n];
    out.quads.push_back({MarkPieceKind::Stroke,
                         static_cast<float>((double(i) + 0.5) * outline.length / double(n)),
                         {a.left, b.left, b.right, a.right}});
  }
  return out;
}

MarkLevel build_mark_level(const MarkParams& p) {
  const MarkQuads main = mark_quads(p, 0);
  const MarkQuads halo = mark_quads(p, 2 * p.halo_width);
  const float length = main.length;
  MarkLevel level;
  level.params = p;
  level.length = length;

  std::vector<MarkPiece> strokes, halos, overs;
  for (size_t i = 0; i < main.quads.size(); ++i) {
    const float t = main.quads[i].position;
    // Signed distance from position 0 along the lap, so its end counts as near too: 13.80 of 13.84
    // gives about -0.04.
    const float distance = wrap_into(t + length / 2, length) - length / 2;
    if (std::fabs(distance) < p.over_reach) {
      overs.push_back({MarkPieceKind::Over, t, main.quads[i].corners});
      halos.push_back({MarkPieceKind::Halo, t, halo.quads[i].corners});
    } else {
      strokes.push_back({MarkPieceKind::Stroke, t, main.quads[i].corners});
    }
  }

  MarkBounds bounds{FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
  for (const MarkPiece& q : main.quads)
    for (const MarkPoint& c : q.corners) {
      if (std::isnan(c.x) || std::isnan(c.y)) continue;
      bounds.min_x = std::min(bounds.min_x, c.x);
      bounds.min_y = std::min(bounds.min_y, c.y);
      bounds.max_x = std::max(bounds.max_x, c.x);
      bounds.max_y = std::max(bounds.max_y, c.y);
    }
  level.bounds = bounds;

  // Paint order: the halos must cover the strand that passes under, and the over pieces must then
  // cover the middle of the halos.
  level.pieces = std::move(strokes);
  level.pieces.insert(level.pieces.end(), halos.begin(), halos.end());
  level.pieces.insert(level.pieces.end(), overs.begin(), overs.end());

  if (p.with_cut && p.sample_count > 0) {
    const MarkOutline outline = mark_outline(p, 0.04f);
    const uint64_t n = p.sample_count;
    const uint64_t j = static_cast<uint64_t>(std::llround(double(n) * p.cut_position / length)) % n;
    const OutlineSample& s = outline.samples[j];
    const double qx = (s.left.x + s.right.x) / 2.0, qy = (s.left.y + s.right.y) / 2.0;
    const double b = radians(p.angle - 90);
    const double ax = std::cos(s.phi) * p.cut_width / 2, ay = std::sin(s.phi) * p.cut_width / 2;
    // The cut lies at angle b, so its half length is the ribbon's half width, plus 0.06 to reach
    // past the edges, divided by the sine of the angle between them. On the fine level that is
    // 0.26 + 0.06 = 0.32. The floor of 0.2 limits the length where the two run nearly parallel.
    const double across = (s.w / 2.0 + 0.06) / std::max(std::fabs(std::sin(b - s.phi)), 0.2);
    const double ex = std::cos(b) * across, ey = std::sin(b) * across;
    auto pt = [](double x, double y) { return MarkPoint{static_cast<float>(x), static_cast<float>(y)}; };
    level.pieces.push_back({MarkPieceKind::Cut,
                            0,
                            {pt(qx + ex + ax, qy + ey + ay), pt(qx - ex + ax, qy - ey + ay),
                             pt(qx - ex - ax, qy - ey - ay), pt(qx + ex - ax, qy + ey - ay)}});
  }
  return level;
}

const std::array<MarkLevel, 3>& mark_levels() {
  static const std::array<MarkLevel, 3> levels = [] {
    return std::array<MarkLevel, 3>{build_mark_level(kMarkLevels[0]), build_mark_level(kMarkLevels[1]),
                                    build_mark_level(kMarkLevels[2])};
  }();
  return levels;
}

std::pair<uint32_t, uint32_t> raw_image_size(std::span<const uint8_t> bytes) {
  if (bytes.size() < 8) return {0, 0};
  auto u32 = [&](size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
  };
  return {u32(0), u32(4)};
}

}  // namespace hv::ui

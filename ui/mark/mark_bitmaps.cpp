/*
 * Rasterises the mark into RGBA pixels on the CPU and hands the results out as four sized bitmaps
 * and a window icon. The quadrilaterals of a still frame come from mark_frame_quads, and each
 * pixel is averaged from a grid of subsamples. Bitmaps are kept as blobs with an 8-byte size
 * header, which mark_bitmap reads back. Blobs and icon are function statics built on first use,
 * and the spans given out point into them.
 */
#include "ui/mark/mark_bitmaps.h"

#include <algorithm>
#include <cmath>

namespace hv::ui {

namespace {

// Subsamples per pixel side.
constexpr int kMarkSubsamples = 4;

float edge_side(const MarkPoint& a, const MarkPoint& b, float x, float y) {
  return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
}

// A point is inside when no two edge values have opposite signs, so both windings work and a point
// on an edge counts as inside. The two triangles of a quadrilateral therefore leave no gap along
// their shared diagonal.
bool in_triangle(const MarkPoint& a, const MarkPoint& b, const MarkPoint& c, float x, float y) {
  const float d0 = edge_side(a, b, x, y), d1 = edge_side(b, c, x, y), d2 = edge_side(c, a, x, y);
  const bool has_neg = d0 < 0 || d1 < 0 || d2 < 0;
  const bool has_pos = d0 > 0 || d1 > 0 || d2 > 0;
  return !(has_neg && has_pos);
}

// Width comes first, then height, low byte first: 28 x 13 starts 28, 0, 0, 0, 13, 0, 0, 0, and
// 1456 bytes of pixels follow.
std::vector<uint8_t> mark_blob(uint32_t width, uint32_t height) {
  std::vector<uint8_t> blob(8);
  for (int i = 0; i < 4; ++i) {
    blob[i] = static_cast<uint8_t>(width >> (8 * i));
    blob[4 + i] = static_cast<uint8_t>(height >> (8 * i));
  }
  const std::vector<uint8_t> pixels = render_mark_rgba(width, height, MarkStyle::OnDark);
  blob.insert(blob.end(), pixels.begin(), pixels.end());
  return blob;
}

}  // namespace

std::vector<uint8_t> render_mark_rgba(uint32_t width, uint32_t height, MarkStyle style) {
  const Rect rect{{0, 0}, {float(width), float(height)}};
  const std::vector<ColouredQuad> quads = mark_frame_quads(rect, style, {0, 0, 0, 0}, MarkMotion::Still, 0, 1);

  // Each subsample takes the colour of the last piece over it, as painting
  // the pieces in order would leave it.
  const int sw = int(width) * kMarkSubsamples, sh = int(height) * kMarkSubsamples;
  // -1 marks a subsample with no piece over it. Transparent halo and cut pieces write their index
  // too, which is how they erase the strand below them; blending them would change nothing.
  std::vector<int> top(size_t(sw) * size_t(sh), -1);
  for (int qi = 0; qi < int(quads.size()); ++qi) {
    const auto& c = quads[qi].corners;
    float min_x = c[0].x, max_x = c[0].x, min_y = c[0].y, max_y = c[0].y;
    for (const MarkPoint& p : c) {
      min_x = std::min(min_x, p.x), max_x = std::max(max_x, p.x);
      min_y = std::min(min_y, p.y), max_y = std::max(max_y, p.y);
    }
    const int x0 = std::max(0, int(std::floor(min_x * kMarkSubsamples)));
    const int x1 = std::min(sw - 1, int(std::ceil(max_x * kMarkSubsamples)));
    const int y0 = std::max(0, int(std::floor(min_y * kMarkSubsamples)));
    const int y1 = std::min(sh - 1, int(std::ceil(max_y * kMarkSubsamples)));
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        const float px = (float(x) + 0.5f) / kMarkSubsamples, py = (float(y) + 0.5f) / kMarkSubsamples;
        if (in_triangle(c[0], c[1], c[2], px, py) || in_triangle(c[0], c[2], c[3], px, py))
          top[size_t(y) * size_t(sw) + size_t(x)] = qi;
      }
  }

  std::vector<uint8_t> pixels(size_t(width) * height * 4);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      float r = 0, g = 0, b = 0, a = 0;
      for (int sy = 0; sy < kMarkSubsamples; ++sy)
        for (int sx = 0; sx < kMarkSubsamples; ++sx) {
          const int qi = top[size_t(int(y) * kMarkSubsamples + sy) * size_t(sw) + size_t(int(x) * kMarkSubsamples + sx)];
          if (qi < 0) continue;
          const Rgba c = quads[qi].colour;
          r += c.r, g += c.g, b += c.b, a += c.a;
        }
      const float n = kMarkSubsamples * kMarkSubsamples;
      uint8_t* out = &pixels[(size_t(y) * width + x) * 4];
      // With 4 of 16 subsamples in {236, 237, 239, 255}, r is 944 and a is 1020: red comes back as
      // 944 * 255 / 1020 = 236, and alpha is 63.75, stored as 64.
      const float alpha = a / n;
      // Premultiplied sums back to straight colour.
      out[0] = a > 0 ? uint8_t(std::min(255.0f, std::round(r * 255 / a))) : 0;
      out[1] = a > 0 ? uint8_t(std::min(255.0f, std::round(g * 255 / a))) : 0;
      out[2] = a > 0 ? uint8_t(std::min(255.0f, std::round(b * 255 / a))) : 0;
      out[3] = uint8_t(std::round(alpha));
    }
  return pixels;
}

size_t mark_bitmap_level(float pixels_per_point) {
  // The half pixel lets a density just over a step keep the smaller bitmap: 1.0 gives 27.5 and
  // level 0, 1.25 gives 34.5 and level 1, 2.25 gives 62.5 and level 3.
  const float s = pixels_per_point * 28 - 0.5f;
  if (s <= 28) return 0;
  if (s <= 42) return 1;
  if (s <= 56) return 2;
  return 3;
}

const std::array<std::vector<uint8_t>, 4>& mark_bitmaps() {
  static const std::array<std::vector<uint8_t>, 4> bitmaps{mark_blob(28, 13), mark_blob(42, 19), mark_blob(56, 25),
                                                           mark_blob(84, 38)};
  return bitmaps;
}

std::string MarkBitmap::texture_name() const {
  return "halvern-mark-" + std::to_string(width) + "x" + std::to_string(height);
}

MarkBitmap mark_bitmap(size_t level) {
  // Levels above 3 take the largest bitmap.
  const std::vector<uint8_t>& blob = mark_bitmaps()[std::min<size_t>(level, 3)];
  auto u32 = [&](size_t at) {
    return uint32_t(blob[at]) | uint32_t(blob[at + 1]) << 8 | uint32_t(blob[at + 2]) << 16 |
           uint32_t(blob[at + 3]) << 24;
  };
  return {u32(0), u32(4), std::span(blob).subspan(8)};
}

std::span<const uint8_t> window_icon_rgba() {
  static const std::vector<uint8_t> icon = render_mark_rgba(kWindowIconSide, kWindowIconSide, MarkStyle::OnDark);
  return icon;
}

}  // namespace hv::ui

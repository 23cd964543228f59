/*
 * Draws each cursor shape from signed distance functions, in points with y pointing down: negative
 * inside the outline, positive outside. shape_distance joins the pointer and its sign by taking
 * the smaller distance, and draw_picture samples it 16 times per pixel to get a white body, a dark
 * rim and soft edges. cursor_picture brings shape and scale into range, draws a picture the first
 * time it is asked for and returns the stored one afterwards.
 */
#include "editor/presence/cursor_pictures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

namespace hv::editor {

namespace {

// The index is the shape number, so the order must agree with kCursorArrow, kCursorText and
// kCursorWorking.
constexpr std::array<std::string_view, kCursorShapeCount> kNames{
    "arrow", "select", "move", "rotate", "scale", "paint", "sculpt", "place", "text", "code", "resize", "drag",
    "eyedropper", "measure", "orbit", "pan", "zoom", "link", "comment", "play", "busy", "not-allowed", "working"};

struct P {
  float x, y;
};

// Outside, the first term is the distance to the nearest side or corner: 3 right of and 4 below a
// corner gives 5. Inside, that term is 0 and the second gives minus the distance to the nearest
// side.
float box_distance(P p, P centre, P half) {
  const float dx = std::fabs(p.x - centre.x) - half.x, dy = std::fabs(p.y - centre.y) - half.y;
  const float ox = std::max(dx, 0.0f), oy = std::max(dy, 0.0f);
  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(dx, dy), 0.0f);
}

// The two ends must differ, since the squared length is a divisor. Clamping t makes points beyond
// an end measure to that end.
float segment_distance(P p, P a, P b) {
  const float vx = b.x - a.x, vy = b.y - a.y;
  const float t = std::clamp(((p.x - a.x) * vx + (p.y - a.y) * vy) / (vx * vx + vy * vy), 0.0f, 1.0f);
  const float dx = p.x - a.x - vx * t, dy = p.y - a.y - vy * t;
  return std::sqrt(dx * dx + dy * dy);
}

// The pointer's outline in points, its tip at (3, 3).
constexpr std::array<P, 7> kArrow{{{3, 3}, {3, 21}, {7.5f, 17}, {10.5f, 24}, {13, 23}, {10, 16}, {15.5f, 16}}};

float arrow_distance(P p) {
  bool inside = false;
  float d = 1e9f;
  // j trails i by one and starts at the last point, which closes the outline.
  for (std::size_t i = 0, j = kArrow.size() - 1; i < kArrow.size(); j = i++) {
    const P a = kArrow[i], b = kArrow[j];
    // Counts the edges crossed by a ray going right from p; an odd number means inside. The first
    // test passes only when the two ends differ in y, so the division never meets zero.
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
    d = std::min(d, segment_distance(p, a, b));
  }
  return inside ? -d : d;
}

float ibeam_distance(P p) {
  const float stem = box_distance(p, {9, 14}, {1, 11});
  const float top = box_distance(p, {9, 3.5f}, {4, 1});
  const float bottom = box_distance(p, {9, 24.5f}, {4, 1});
  return std::min({stem, top, bottom});
}

// Each shape but the arrow and the text cursor: the pointer with a sign of
// its own at the lower right, one of seven figures in one of three sizes.
float sign_distance(std::uint8_t shape, P p) {
  // Closes the gaps left by the arrow and the text cursor: shapes 1 to 7 become 0 to 6 and shapes
  // 9 to 22 become 7 to 20. The 21 values use each pair of figure and size once; shape 22 gives
  // 20, a bar in the third size.
  const int k = shape < kCursorText ? shape - 1 : shape - 2;
  const int figure = k % 7, size = k / 7;
  const P c{19, 23.5f};
  const float r = size == 0 ? 4.5f : size == 1 ? 5.5f : 3.5f;
  const float dx = p.x - c.x, dy = p.y - c.y, len = std::sqrt(dx * dx + dy * dy);
  float d = 0;
  switch (figure) {
    case 0: d = len - r; break;                                    // disc
    // A band 1.8 points thick whose outer edge lies at r, so the ring is as large as the disc.
    case 1: d = std::fabs(len - r + 0.9f) - 0.9f; break;           // ring
    case 2: d = std::min(box_distance(p, c, {r, 1.2f}), box_distance(p, c, {1.2f, r})); break;  // plus
    case 3: {                                                      // cross
      // Turns the point by 45 degrees about the centre, so that the plus formula yields a diagonal
      // cross.
      const P q{(dx + dy) * 0.7071f + c.x, (dy - dx) * 0.7071f + c.y};
      d = std::min(box_distance(q, c, {r, 1.2f}), box_distance(q, c, {1.2f, r}));
      break;
    }
    case 4: d = box_distance(p, c, {r * 0.8f, r * 0.8f}); break;   // square
    case 5: d = (std::fabs(dx) + std::fabs(dy) - r) * 0.7071f; break;  // diamond
    default: d = std::max(std::fabs(dy) - 1.5f, std::fabs(dx) - r); break;  // bar
  }
  // The third size has a hole, so that it differs from the first one.
  if (size == 2) d = std::max(d, 1.2f - len);
  return d;
}

float shape_distance(std::uint8_t shape, P p) {
  if (shape == kCursorArrow) return arrow_distance(p);
  if (shape == kCursorText) return ibeam_distance(p);
  return std::min(arrow_distance(p), sign_distance(shape, p));
}

CursorPicture draw_picture(std::uint8_t shape, std::uint32_t scale) {
  CursorPicture pic;
  const auto [w, h] = cursor_picture_size(shape, scale);
  pic.width = w;
  pic.height = h;
  const bool text = shape == kCursorText;
  // The hot point is the arrow's tip at (3, 3) or the middle of the text cursor's stem at (9, 14),
  // taken to pixels; it must follow any change to those outlines.
  pic.hot_x = static_cast<std::uint16_t>((text ? 9 : 3) * scale);
  pic.hot_y = static_cast<std::uint16_t>((text ? 14 : 3) * scale);
  pic.rgba.assign(std::size_t(w) * h * 4, 0);
  constexpr int kSamples = 4;
  constexpr float kOutline = 1.1f;  // points of dark rim around the white body
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int body = 0, rim = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          // Samples lie at the centres of a 4 by 4 grid within the pixel, at 0.125, 0.375, 0.625
          // and 0.875 of its width.
          const P p{(x + (sx + 0.5f) / kSamples) / float(scale), (y + (sy + 0.5f) / kSamples) / float(scale)};
          const float d = shape_distance(shape, p);
          if (d <= 0) ++body;
          else if (d <= kOutline) ++rim;
        }
      }
      const int total = kSamples * kSamples;
      // An untouched pixel stays transparent, and the division by body + rim below cannot meet
      // zero.
      if (body + rim == 0) continue;
      // Alpha is the covered share of the pixel, while the grey weighs body against rim within
      // that share alone, as straight alpha needs. With 8 body, 4 rim and 4 empty samples, alpha
      // is 191 and grey 179.
      const float a = float(body + rim) / total, white = float(body) / float(body + rim);
      std::uint8_t* out = &pic.rgba[(std::size_t(y) * w + x) * 4];
      const auto grey = static_cast<std::uint8_t>(std::lround(28 + (255 - 28) * white));
      out[0] = out[1] = out[2] = grey;
      out[3] = static_cast<std::uint8_t>(std::lround(255 * a));
    }
  }
  return pic;
}

}  // namespace

std::string_view cursor_shape_name(std::uint8_t shape) { return kNames[shape < kCursorShapeCount ? shape : 0]; }

std::pair<std::uint16_t, std::uint16_t> cursor_picture_size(std::uint8_t shape, std::uint32_t scale) {
  static constexpr std::array<std::pair<std::uint16_t, std::uint16_t>, 4> kArrowSizes{{{18, 27}, {37, 55}, {56, 82}, {75, 110}}};
  static constexpr std::array<std::pair<std::uint16_t, std::uint16_t>, 4> kTextSizes{{{14, 28}, {29, 57}, {44, 84}, {59, 113}}};
  static constexpr std::array<std::pair<std::uint16_t, std::uint16_t>, 4> kOtherSizes{{{25, 30}, {52, 60}, {77, 90}, {104, 120}}};
  const std::size_t i = std::clamp<std::uint32_t>(scale, 1, 4) - 1;
  // A shape out of range gets the arrow's size, matching the picture that cursor_picture returns
  // for it.
  if (shape == kCursorArrow || shape >= kCursorShapeCount) return kArrowSizes[i];
  if (shape == kCursorText) return kTextSizes[i];
  return kOtherSizes[i];
}

const CursorPicture& cursor_picture(std::uint8_t shape, std::uint32_t scale) {
  // Map nodes do not move when others are added, so returned references stay valid. There is no
  // lock, so calls belong on one thread.
  static std::map<std::pair<std::uint8_t, std::uint32_t>, CursorPicture> drawn;
  // Both values are brought into range before the lookup, so odd inputs share existing entries and
  // the map holds at most 23 * 4 pictures.
  shape = shape < kCursorShapeCount ? shape : kCursorArrow;
  scale = std::clamp<std::uint32_t>(scale, 1, 4);
  auto it = drawn.find({shape, scale});
  if (it == drawn.end()) it = drawn.emplace(std::pair{shape, scale}, draw_picture(shape, scale)).first;
  return it->second;
}

std::uint32_t cursor_display_scale(float pixels_per_point) {
  // A factor of 1.25 gives 2, while 2.005 still gives 2 rather than 3.
  const float up = std::ceil(pixels_per_point - 0.01f);
  return static_cast<std::uint32_t>(std::clamp(up, 1.0f, 4.0f));
}

}  // namespace hv::editor

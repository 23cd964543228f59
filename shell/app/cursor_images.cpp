/*
 * Turns a cursor kind and a window scale into an RGBA picture with a hot spot. The kind is looked
 * up in a table to get a picture number, and the scale factor is rounded to a whole scale. The
 * number selects a drawing made of layers, which are painted in order onto a canvas of
 * premultiplied grey and alpha, then converted to bytes with straight alpha. The cache runs this
 * path once per picture and scale and afterwards returns copies that share the pixels.
 */
#include "shell/app/cursor_images.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <span>
#include <vector>

namespace hv::shell {

namespace {

// Outlines in the 32-unit square of a scale-1 cursor, y pointing down. Each
// picture is a few layers, each a union of shapes filled with one colour
// and edged with another; distances to the shapes give smooth edges at
// every scale.
struct Point {
  float x = 0, y = 0;
};

// shape_distance indexes `points` by kind without checking the count: a capsule or box needs two
// points, a disc or ring one. Building shapes through the helpers below keeps to that.
struct Shape {
  enum class Kind : std::uint8_t { Polygon, Capsule, Disc, Ring, Box } kind = Kind::Disc;
  std::vector<Point> points;  // the polygon's corners; a capsule's two ends; a disc's or ring's centre; a box's corners
  float radius = 0;           // capsule, disc, ring and the box's rounding
  float width = 0;            // the ring's
};

// The edge lies outside the shapes, so a picture grows by `edge` on every side. A box that ends at
// 30 is edged out to 31.25, still within the 32 units.
struct Layer {
  std::vector<Shape> shapes;
  bool dark = false;       // black filled with a white edge, else white with a black edge
  float edge = 1.25f;      // units; 0 draws no edge
};

// Layers are painted first to last, later ones on top. The hot spot is in the same 32-unit space
// and is scaled with the picture.
struct CursorDrawing {
  std::vector<Layer> layers;
  Point hot;
};

Shape polygon(std::vector<Point> points) { return {Shape::Kind::Polygon, std::move(points), 0, 0}; }
Shape capsule(Point a, Point b, float r) { return {Shape::Kind::Capsule, {a, b}, r, 0}; }
Shape disc(Point c, float r) { return {Shape::Kind::Disc, {c}, r, 0}; }
Shape ring(Point c, float r, float w) { return {Shape::Kind::Ring, {c}, r, w}; }
Shape box(Point a, Point b, float round) { return {Shape::Kind::Box, {a, b}, round, 0}; }

float length(float x, float y) { return std::sqrt(x * x + y * y); }

float segment_distance(Point p, Point a, Point b) {
  const float bx = b.x - a.x, by = b.y - a.y;
  const float len2 = bx * bx + by * by;
  // The nearest point is held between the two ends, which is what rounds a capsule's ends. A
  // segment of zero length counts as the point `a` instead of dividing by zero.
  const float t = len2 > 0 ? std::clamp(((p.x - a.x) * bx + (p.y - a.y) * by) / len2, 0.0f, 1.0f) : 0.0f;
  return length(p.x - a.x - bx * t, p.y - a.y - by * t);
}

// Signed: negative inside.
float polygon_distance(Point p, std::span<const Point> v) {
  // The size of the result is the distance to the nearest edge. The sign comes from counting the
  // edges crossed by a ray going right from `p`: an odd count means inside.
  float d = std::numeric_limits<float>::max();
  bool inside = false;
  // `j` trails `i` by one and starts at the last corner, so the closing edge is included. With no
  // corners the loop does not run and the distance stays at its maximum.
  for (std::size_t i = 0, j = v.size() - 1; i < v.size(); j = i++) {
    d = std::min(d, segment_distance(p, v[j], v[i]));
    // An edge counts when just one of its ends is below `p`. A corner shared by two edges is thus
    // not counted twice on the way through, and a level edge is skipped, so the division cannot be
    // by zero.
    if ((v[i].y > p.y) != (v[j].y > p.y) && p.x < (v[j].x - v[i].x) * (p.y - v[i].y) / (v[j].y - v[i].y) + v[i].x)
      inside = !inside;
  }
  return inside ? -d : d;
}

float shape_distance(const Shape& s, Point p) {
  switch (s.kind) {
    case Shape::Kind::Polygon: return polygon_distance(p, s.points);
    case Shape::Kind::Capsule: return segment_distance(p, s.points[0], s.points[1]) - s.radius;
    case Shape::Kind::Disc: return length(p.x - s.points[0].x, p.y - s.points[0].y) - s.radius;
    case Shape::Kind::Ring:
      // The band is centred on the radius: radius 8 and width 3 cover distances 6.5 to 9.5 from
      // the centre.
      return std::fabs(length(p.x - s.points[0].x, p.y - s.points[0].y) - s.radius) - s.width / 2;
    case Shape::Kind::Box: {
      const float cx = (s.points[0].x + s.points[1].x) / 2, cy = (s.points[0].y + s.points[1].y) / 2;
      // The half sides are shrunk by the rounding, which is taken off again at the end, so the
      // rounded box still fills its corners' extent. For a box from 19 to 30 with rounding 1.5, hx
      // is 4; the point (30, 24.5) has qx 1.5 and comes out at 0, on the outline. The first corner
      // must hold the smaller x and y.
      const float hx = (s.points[1].x - s.points[0].x) / 2 - s.radius;
      const float hy = (s.points[1].y - s.points[0].y) / 2 - s.radius;
      const float qx = std::fabs(p.x - cx) - hx, qy = std::fabs(p.y - cy) - hy;
      return length(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - s.radius;
    }
  }
  return std::numeric_limits<float>::max();
}

// Turned by `degrees` about the middle of the square.
Layer turned(Layer layer, float degrees) {
  // With y pointing down, positive angles turn clockwise on screen: 90 degrees takes (29, 16) to
  // (16, 29). Only the points move, so a box would stay aligned to the axes; this suits layers of
  // capsules, polygons and discs.
  const float a = degrees * 3.14159265f / 180, c = std::cos(a), s = std::sin(a);
  for (Shape& shape : layer.shapes)
    for (Point& p : shape.points) {
      const float x = p.x - 16, y = p.y - 16;
      p = {16 + x * c - y * s, 16 + x * s + y * c};
    }
  return layer;
}

Layer arrow_pointer() {
  return {{polygon({{3, 3}, {3, 24}, {8.5f, 19}, {12, 27}, {15.5f, 25.5f}, {12, 17.5f}, {19, 17.5f}})}, false};
}

Layer double_arrow_ew() {
  return {{capsule({8, 16}, {24, 16}, 1.2f), polygon({{3, 16}, {9, 10.5f}, {9, 21.5f}}),
           polygon({{29, 16}, {23, 10.5f}, {23, 21.5f}})},
          true};
}

Layer split_arrow_col() {
  return {{capsule({14, 8}, {14, 24}, 1), capsule({18, 8}, {18, 24}, 1), capsule({7, 16}, {12, 16}, 1.2f),
           capsule({20, 16}, {25, 16}, 1.2f), polygon({{2, 16}, {8, 11}, {8, 21}}), polygon({{30, 16}, {24, 11}, {24, 21}})},
          true};
}

Layer badge_box() { return {{box({19, 19}, {30, 30}, 1.5f)}, false}; }

// The arrow goes in first so that the badge covers it where they meet. The hot spot is the arrow's
// tip.
CursorDrawing with_arrow(std::vector<Layer> badge) {
  CursorDrawing d{{arrow_pointer()}, {3, 3}};
  for (Layer& l : badge) d.layers.push_back(std::move(l));
  return d;
}

// Open and closed hands share the palm, thumb and hot spot, so the picture does not jump when a
// grab begins. Only the fingers differ: four upright capsules, or one thick bar for the fist.
CursorDrawing hand_drawing(bool closed) {
  Layer hand{{box({9, 13}, {26, 27}, 4), capsule({6, 17}, {10, 21.5f}, 2.3f)}, false};
  if (closed) {
    hand.shapes.push_back(capsule({11.5f, 13}, {23.5f, 13}, 3));
  } else {
    for (float x : {11.5f, 15.5f, 19.5f, 23.5f}) hand.shapes.push_back(capsule({x, 8.5f}, {x, 16}, 2.1f));
  }
  return {{hand}, {17, 16}};
}

CursorDrawing zoom_drawing(bool plus) {
  Layer lens{{ring({13, 13}, 8, 3), capsule({19, 19}, {27, 27}, 2.4f)}, true};
  // Painted after the lens, this white disc covers the white edge that the ring throws inwards.
  // Its radius of 6.6 slightly overlaps the ring's inner side at 6.5, which leaves no gap.
  Layer glass{{disc({13, 13}, 6.6f)}, false, 0};
  Layer sign{{capsule({9.5f, 13}, {16.5f, 13}, 1)}, true, 0};
  if (plus) sign.shapes.push_back(capsule({13, 9.5f}, {13, 16.5f}, 1));
  return {{lens, glass, sign}, {13, 13}};
}

CursorDrawing cursor_drawing(std::uint8_t number) {
  switch (number) {
    case 0: return {{arrow_pointer()}, {3, 3}};
    case 1:
      return {{{{capsule({12, 4.5f}, {12, 16}, 2.5f), capsule({16.5f, 11}, {16.5f, 17}, 2.3f),
                 capsule({20.5f, 12}, {20.5f, 18}, 2.2f), capsule({24.5f, 13.5f}, {24.5f, 19}, 2),
                 box({9.5f, 14}, {26.5f, 27.5f}, 4), capsule({5.5f, 17}, {10, 22}, 2.3f)},
                false}},
              {12, 3}};
    case 2: return hand_drawing(false);
    case 3: return hand_drawing(true);
    case 4:
      return {{{{capsule({16, 7}, {16, 25}, 1), capsule({12.5f, 6}, {19.5f, 6}, 1), capsule({12.5f, 26}, {19.5f, 26}, 1)},
                true}},
              {16, 16}};
    case 5:
      return {{{{capsule({16, 4}, {16, 12}, 1), capsule({16, 20}, {16, 28}, 1), capsule({4, 16}, {12, 16}, 1),
                 capsule({20, 16}, {28, 16}, 1), disc({16, 16}, 1)},
                true}},
              {16, 16}};
    case 6: return {{{{box({13, 5}, {19, 27}, 0.5f), box({5, 13}, {27, 19}, 0.5f)}, false}}, {16, 16}};
    case 7: {
      // Both arrows go into one layer so that the edge follows their joint outline. As two layers,
      // the second one's white edge would cut across the first.
      Layer cross = double_arrow_ew();
      for (const Shape& s : turned(double_arrow_ew(), 90).shapes) cross.shapes.push_back(s);
      return {{cross}, {16, 16}};
    }
    case 8: return {{double_arrow_ew()}, {16, 16}};
    case 9: return {{turned(double_arrow_ew(), 90)}, {16, 16}};
    case 10: return {{turned(double_arrow_ew(), 45)}, {16, 16}};
    case 11: return {{turned(double_arrow_ew(), -45)}, {16, 16}};
    case 12: return {{split_arrow_col()}, {16, 16}};
    case 13: return {{turned(split_arrow_col(), 90)}, {16, 16}};
    case 14: return zoom_drawing(true);
    case 15: return zoom_drawing(false);
    case 16:
      return {{{{capsule({5, 27}, {18, 14}, 1.8f)}, false}, {{capsule({19, 13}, {25, 7}, 3.5f)}, true}}, {4, 28}};
    case 17:
      // The mark has edge 0 because it sits on the white badge, where a white edge would add
      // nothing.
      return with_arrow({badge_box(), {{capsule({21.5f, 24.5f}, {27.5f, 24.5f}, 1), capsule({24.5f, 21.5f}, {24.5f, 27.5f}, 1)}, true, 0}});
    case 18:
      return with_arrow({badge_box(), {{capsule({22, 27.5f}, {26.5f, 23}, 1), polygon({{28, 21}, {28, 26}, {23, 21}})}, true, 0}});
    case 19:
      return with_arrow({badge_box(),
                         {{capsule({21.5f, 22.5f}, {27.5f, 22.5f}, 0.7f), capsule({21.5f, 24.5f}, {27.5f, 24.5f}, 0.7f),
                           capsule({21.5f, 26.5f}, {27.5f, 26.5f}, 0.7f)},
                          true, 0}});
    case 20:
      return with_arrow({{{disc({24.5f, 24.5f}, 6.5f)}, false},
                         {{capsule({22, 22.5f}, {24.5f, 20.5f}, 1), capsule({24.5f, 20.5f}, {27, 22.5f}, 1),
                           capsule({27, 22.5f}, {24.5f, 24.5f}, 1), capsule({24.5f, 24.5f}, {24.5f, 26}, 1),
                           disc({24.5f, 28.5f}, 1)},
                          true, 0}});
    case 21:
      return with_arrow({{{ring({24.5f, 24.5f}, 5, 2.2f), capsule({21, 28}, {28, 21}, 1.1f)}, true}});
    case 22: return with_arrow({{{ring({24.5f, 24.5f}, 4.5f, 2.4f)}, true}});
    case 23:
      return {{{{polygon({{9, 5}, {23, 5}, {23, 8}, {18, 16}, {23, 24}, {23, 27}, {9, 27}, {9, 24}, {14, 16}, {9, 8}})},
                false}},
              {16, 16}};
    default: return {};
  }
}

// Premultiplied colour and coverage, mixed layer over layer.
struct Paint {
  float value = 0;  // grey, premultiplied
  float alpha = 0;
};

// Paints one layer over the canvas. Taking the smallest distance over the shapes merges them, so
// no edge is drawn where they overlap.
void paint_layer(std::vector<Paint>& canvas, std::uint32_t side, float scale, const Layer& layer) {
  const float fill = layer.dark ? 0.0f : 1.0f;
  const float edge_value = layer.dark ? 1.0f : 0.0f;
  for (std::uint32_t y = 0; y < side; ++y)
    for (std::uint32_t x = 0; x < side; ++x) {
      // Samples at the pixel's centre, converted to drawing units; at scale 2, pixel 0 samples
      // 0.25.
      const Point p{(x + 0.5f) / scale, (y + 0.5f) / scale};
      float d = std::numeric_limits<float>::max();
      for (const Shape& s : layer.shapes) d = std::min(d, shape_distance(s, p));
      // Multiplying by the scale turns the distance into pixels, so coverage fades over one pixel
      // at any scale. On the outline it is 0.5; at scale 2 it reaches 1 at a distance of -0.25
      // units and 0 at 0.25.
      const float inner = std::clamp(0.5f - d * scale, 0.0f, 1.0f);
      const float outer = std::clamp(0.5f - (d - layer.edge) * scale, 0.0f, 1.0f);
      if (outer <= 0) continue;
      // `outer` covers the fill and the edge together, so `outer - inner` is the edge's own share.
      // It is not negative as long as `edge` is not.
      const Paint src{fill * inner + edge_value * (outer - inner), outer};
      Paint& dst = canvas[std::size_t{y} * side + x];
      // Source-over blending, which in this form needs premultiplied values on both sides.
      dst = {src.value + dst.value * (1 - src.alpha), src.alpha + dst.alpha * (1 - src.alpha)};
    }
}

// Clamping first keeps the rounded value within 0 to 255, so the cast cannot wrap. 0.5 gives
// 127.5, rounded to 128.
std::uint8_t byte_of(float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); }

// Indexed by the numeric value of the cursor kind, so the entries must keep the enum's order. 255
// means no picture, being at or above the picture count. If the kind count grows without a new
// entry here, the last slots become 0, the plain arrow.
constexpr std::array<std::uint8_t, ui::kCursorKindCount> kImageOfKind = {
    0,    // default
    255,  // none
    19,   // context-menu
    20,   // help
    1,    // pointer
    22,   // progress
    23,   // wait
    6,    // cell
    5,    // crosshair
    4,    // text
    4,    // vertical-text
    18,   // alias
    17,   // copy
    7,    // move
    21,   // no-drop
    21,   // not-allowed
    2,    // grab
    3,    // grabbing
    7,    // all-scroll
    8,    // ew-resize
    11,   // nesw-resize
    10,   // nwse-resize
    9,    // ns-resize
    8,    // e-resize
    10,   // se-resize
    9,    // s-resize
    11,   // sw-resize
    8,    // w-resize
    10,   // nw-resize
    9,    // n-resize
    11,   // ne-resize
    12,   // col-resize
    13,   // row-resize
    14,   // zoom-in
    15,   // zoom-out
};

}  // namespace

std::optional<std::uint8_t> cursor_image_number(ui::CursorKind kind) {
  const auto at = static_cast<std::size_t>(kind);
  // The range test comes first, so a kind outside the table is not used as an index.
  if (at >= kImageOfKind.size() || kImageOfKind[at] >= kCursorImageCount) return std::nullopt;
  return kImageOfKind[at];
}

std::uint32_t cursor_scale(float scale_factor) {
  // 1.25 gives ceil(1.24) = 2, while 2.005 gives ceil(1.995) = 2 and does not jump to 3.
  const float up = std::ceil(scale_factor - 0.01f);
  if (!(up >= 1)) return 1;  // NaN too
  // Large values and infinity are capped before the cast, which could not represent them.
  return up >= 4 ? 4 : static_cast<std::uint32_t>(up);
}

std::optional<CursorImage> draw_cursor_image(std::uint8_t number, std::uint32_t scale) {
  if (number >= kCursorImageCount || scale < 1 || scale > 4) return std::nullopt;
  const CursorDrawing drawing = cursor_drawing(number);
  const std::uint32_t side = kCursorBaseSide * scale;
  // The canvas starts fully transparent, so pixels outside the drawing keep alpha 0.
  std::vector<Paint> canvas(std::size_t{side} * side);
  for (const Layer& layer : drawing.layers) paint_layer(canvas, side, static_cast<float>(scale), layer);
  auto pixels = std::make_shared<std::string>(canvas.size() * 4, '\0');
  for (std::size_t i = 0; i < canvas.size(); ++i) {
    const Paint& c = canvas[i];
    // Divides the alpha back out, since the bytes hold straight alpha: value 0.5 at alpha 0.5
    // becomes grey 255 with alpha 128. Untouched pixels would divide 0 by 0, so they are set to 0.
    const std::uint8_t grey = c.alpha > 0 ? byte_of(c.value / c.alpha) : 0;
    (*pixels)[i * 4 + 0] = static_cast<char>(grey);
    (*pixels)[i * 4 + 1] = static_cast<char>(grey);
    (*pixels)[i * 4 + 2] = static_cast<char>(grey);
    (*pixels)[i * 4 + 3] = static_cast<char>(byte_of(c.alpha));
  }
  CursorImage image;
  // The buffer is filled while still writable; this move leaves the image's pointer to const as
  // its only handle.
  image.pixels = std::move(pixels);
  image.width = image.height = static_cast<std::uint16_t>(side);
  // Scaled like the outlines: (12, 3) at scale 2 becomes (24, 6).
  image.hot_x = static_cast<std::uint16_t>(drawing.hot.x * scale);
  image.hot_y = static_cast<std::uint16_t>(drawing.hot.y * scale);
  return image;
}

std::optional<CursorImage> CursorImageCache::image_for(ui::CursorKind kind, float scale_factor) {
  const std::optional<std::uint8_t> number = cursor_image_number(kind);
  if (!number) return std::nullopt;
  const std::uint32_t scale = cursor_scale(scale_factor);
  // Keyed by picture rather than kind, so kinds that share a picture, such as text and
  // vertical-text, share one entry.
  const auto key = std::pair{*number, scale};
  // Looked up before the emplace below, whose argument would otherwise draw the picture on every
  // call.
  if (auto it = images_.find(key); it != images_.end()) return it->second;
  return images_.emplace(key, draw_cursor_image(*number, scale)).first->second;
}

}  // namespace hv::shell

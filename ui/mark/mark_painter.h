#pragma once
// Paints the brand mark into a rectangle: level by size, colours by style,
// still, sweeping its colours, or drawing itself on and off; and the busy
// indicator, the kit's spinner.

#include <vector>

#include "ui/kit/response.h"
#include "ui/mark/mark_geometry.h"

struct ImDrawList;

namespace hv::ui {

// Grey on a dark card, GreyOnLight on a light one.
enum class MarkStyle : uint8_t { OnDark = 0, OnLight = 1, Grey = 2, GreyOnLight = 3 };
// Any value other than Still and Sweep draws.
enum class MarkMotion : uint8_t { Still = 0, Sweep = 1, Draw = 2 };

// A quadrilateral with its premultiplied colour, in screen points.
struct ColouredQuad {
  MarkPieceKind kind = MarkPieceKind::Stroke;
  std::array<MarkPoint, 4> corners{};
  Rgba colour;
};

// One shape of a batch: a mesh of quadrilaterals, or an open polyline of the
// ribbon's edge stroked at `width`.
struct MarkShape {
  bool mesh = false;
  std::vector<MarkPoint> points;
  std::vector<Rgba> colours;       // per vertex for a mesh
  std::vector<uint32_t> indices;   // triangles of a mesh
  Rgba colour;                     // a polyline's colour
  float width = 0;
};

// How a rectangle holds the mark: which level, its drawn width and scale.
struct MarkFit {
  int level = 0;
  float width = 0;
  float scale = 0;
};
MarkFit mark_fit(float width, float height);

// The pieces a frame paints, coloured and placed, in paint order.
std::vector<ColouredQuad> mark_frame_quads(const Rect& rect, MarkStyle style, Rgba background, MarkMotion motion,
                                           float time, float opacity);

void mark_batch_shapes(std::span<const ColouredQuad> quads, float edge_width, std::vector<MarkShape>& shapes);

// Adds the mark's shapes to the painter; reduced motion keeps it still.
void paint_animated_mark(ImDrawList* painter, const Rect& rect, MarkStyle style, Rgba background, MarkMotion motion,
                         float time, float opacity);

// The mark in the Grey style in a square of `size` around `centre`, drawing
// itself while `animate` and motion is not reduced.
void busy_indicator(ImVec2 centre, float size, bool animate, Rgba background);

}  // namespace hv::ui

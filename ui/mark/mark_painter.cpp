/*
 * Turns the mark's geometry into coloured, placed quadrilaterals for one moment of an animation
 * and adds them to an ImGui draw list. mark_fit chooses the level and scale, mark_frame_quads
 * filters and colours the pieces, and mark_batch_shapes turns each run of one kind into a mesh
 * followed by edge lines. Paint order is kept from the level's piece list through to the draw
 * list, because the halo and the cut work by painting over what is already there. Nothing is
 * remembered between frames: the caller passes the time.
 */
#include "ui/mark/mark_painter.h"

#include <algorithm>
#include <cmath>
#include <imgui_internal.h>
#include <numbers>

namespace hv::ui {

namespace {

// Seconds in a cycle: the mark draws itself until 1.3, stays whole until 2.3 and disappears until
// 3.6.
constexpr float kDrawCycle = 3.6f;

struct StyleColours {
  Rgba from_cut, rest;
};

StyleColours style_colours(MarkStyle style) {
  switch (style) {
    case MarkStyle::OnLight: return {{42, 43, 46, 255}, {176, 116, 25, 255}};
    case MarkStyle::Grey: return {{228, 229, 231, 255}, {154, 157, 163, 255}};
    case MarkStyle::GreyOnLight: return {{58, 60, 65, 255}, {126, 129, 135, 255}};
    default: return {{236, 237, 239, 255}, {229, 166, 64, 255}};
  }
}

float cubic_ease(float x) { return x < 0.5f ? 4 * x * x * x : 1 - std::pow(2 - 2 * x, 3.0f) / 2; }

uint8_t mark_channel(float v) { return static_cast<uint8_t>(std::clamp(std::round(v), 0.0f, 255.0f)); }

}  // namespace

// The width is limited by the height through the finest level's proportions, whichever level is
// then chosen. A drawn width of 64 or more takes level 0, 28 up to 64 level 1, and less than 28
// level 2.
MarkFit mark_fit(float width, float height) {
  const auto& levels = mark_levels();
  const float ratio = levels[0].bounds.width() / levels[0].bounds.height();
  const float by_height = height * ratio;
  const float drawn = std::isnan(by_height) ? width : std::min(width, by_height);
  const int level = drawn >= 64 ? 0 : drawn >= 28 ? 1 : 2;
  return {level, drawn, drawn / levels[level].bounds.width()};
}

std::vector<ColouredQuad> mark_frame_quads(const Rect& rect, MarkStyle style, Rgba background, MarkMotion motion,
                                           float time, float opacity) {
  const MarkFit fit = mark_fit(rect.width(), rect.height());
  const MarkLevel& level = mark_levels()[fit.level];
  const float length = level.length;
  const float cut = level.params.cut_position;
  const float t = wrap_into(time, kDrawCycle);
  const bool drawing = motion != MarkMotion::Still && motion != MarkMotion::Sweep;

  // Ends of the visible stretch, as fractions of a lap from the cut. At t = 0.65 head is 0.5 and
  // half the ribbon shows; at t = 2.95 tail is 0.5 and the first half is gone.
  float head = 1, tail = 0;
  if (drawing) {
    if (t < 1.3f)
      head = cubic_ease(t / 1.3f);
    else if (t >= 2.3f)
      tail = cubic_ease((t - 2.3f) / 1.3f);
  }
  // Runs from 0 at t = 1 through 0.5 at 2.3 to 1 at the end of the cycle. A shift of 1 is a whole
  // lap, so the colours are back in place when the time wraps.
  float shift = 0;
  if (motion == MarkMotion::Sweep && t >= 1)
    shift = (1 - std::cos(std::numbers::pi_v<float> * (t - 1) / 2.6f)) / 2;

  const float o = std::clamp(opacity, 0.0f, 1.0f);
  const Rgba faded_background = faded(background, o);
  const StyleColours colours = style_colours(style);
  // The style colours are opaque, so scaling every channel by o premultiplies them: at o = 0.5,
  // 236 becomes 118 and alpha 128.
  auto mark_colour = [&](Rgba c) { return Rgba{mark_channel(c.r * o), mark_channel(c.g * o), mark_channel(c.b * o), mark_channel(255 * o)}; };
  const Rgba first = mark_colour(colours.from_cut), rest = mark_colour(colours.rest);

  const float bx = (level.bounds.min_x + level.bounds.max_x) / 2;
  const float by = (level.bounds.min_y + level.bounds.max_y) / 2;
  const ImVec2 centre = rect.centre();

  std::vector<ColouredQuad> out;
  out.reserve(level.pieces.size());
  for (const MarkPiece& piece : level.pieces) {
    if (drawing) {
      if (piece.kind == MarkPieceKind::Cut) {
        // The cut shows only while the ribbon is whole, since it has no position along the lap to
        // be compared.
        if (!(head >= 1 && tail == 0)) continue;
      } else {
        const float k = wrap_into(piece.position - cut, length) / length;
        // The separate test of head keeps a piece whose k rounds up to 1 when the ribbon is fully
        // drawn.
        if (!(k >= tail && (head >= 1 || k < head))) continue;
      }
    }
    ColouredQuad q;
    q.kind = piece.kind;
    if (piece.kind == MarkPieceKind::Halo || piece.kind == MarkPieceKind::Cut) {
      q.colour = faded_background;
    } else {
      const float along = wrap_into(piece.position - cut - shift * length, length);
      // Without a shift the first colour runs from the cut to position length / 2, where the
      // strand passes under the crossing, so the over pieces hide the change of colour.
      q.colour = along < length / 2 - cut ? first : rest;
    }
    // The geometry's y points up and the screen's down, hence the minus.
    for (int i = 0; i < 4; ++i)
      q.corners[i] = {centre.x + (piece.corners[i].x - bx) * fit.scale, centre.y - (piece.corners[i].y - by) * fit.scale};
    out.push_back(q);
  }
  return out;
}

void mark_batch_shapes(std::span<const ColouredQuad> quads, float edge_width, std::vector<MarkShape>& shapes) {
  if (quads.empty()) return;
  MarkShape mesh;
  mesh.mesh = true;
  for (const ColouredQuad& q : quads) {
    const auto base = static_cast<uint32_t>(mesh.points.size());
    for (const MarkPoint& c : q.corners) {
      mesh.points.push_back(c);
      mesh.colours.push_back(q.colour);
    }
    // Two triangles share the diagonal from corner 0 to corner 2; the second quad's indices are 4,
    // 5, 6, 4, 6, 7.
    for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) mesh.indices.push_back(base + i);
  }
  shapes.push_back(std::move(mesh));

  auto edge = [&](Rgba colour) {
    MarkShape line;
    line.colour = colour;
    line.width = colour.a == 0 || edge_width <= 0 ? 0 : edge_width;
    return line;
  };
  size_t i = 0;
  while (i < quads.size()) {
    MarkShape a = edge(quads[i].colour), b = edge(quads[i].colour);
    a.points = {quads[i].corners[0], quads[i].corners[1]};
    b.points = {quads[i].corners[3], quads[i].corners[2]};
    size_t j = i + 1;
    for (; j < quads.size(); ++j) {
      const ColouredQuad& prev = quads[j - 1];
      const ColouredQuad& q = quads[j];
      // A run goes on while the quads touch exactly and keep one colour. A run of m quads gives
      // two lines of m + 1 points, one for each long side, and its ends get no line.
      if (!(q.corners[0] == prev.corners[1] && q.corners[3] == prev.corners[2] && q.colour == quads[i].colour))
        break;
      a.points.push_back(q.corners[1]);
      b.points.push_back(q.corners[2]);
    }
    shapes.push_back(std::move(a));
    shapes.push_back(std::move(b));
    i = j;
  }
}

void paint_animated_mark(ImDrawList* painter, const Rect& rect, MarkStyle style, Rgba background, MarkMotion motion,
                         float time, float opacity) {
  if (reduced_motion()) motion = MarkMotion::Still;
  const std::vector<ColouredQuad> quads = mark_frame_quads(rect, style, background, motion, time, opacity);
  const float scale = ImGui::GetIO().DisplayFramebufferScale.x;
  // One framebuffer pixel in points: a scale of 2 gives 0.5.
  const float edge_width = 1.0f / (scale > 0 ? scale : 1.0f);

  std::vector<MarkShape> shapes;
  size_t start = 0;
  for (size_t i = 1; i <= quads.size(); ++i) {
    // Each run of one kind is batched alone. In a single batch every edge line would follow the
    // whole mesh, and the lower strand's edges would show on top of the halo. The loop goes one
    // past the end to flush the last run.
    if (i < quads.size() && quads[i].kind == quads[start].kind) continue;
    mark_batch_shapes(std::span(quads).subspan(start, i - start), edge_width, shapes);
    start = i;
  }

  for (const MarkShape& shape : shapes) {
    if (shape.mesh) {
      const int vertices = static_cast<int>(shape.points.size());
      const int indices = static_cast<int>(shape.indices.size());
      painter->PrimReserve(indices, vertices);
      const ImVec2 uv = painter->_Data->TexUvWhitePixel;
      // Read after PrimReserve, which can start a new vertex offset and reset this index, and
      // before PrimWriteVtx, which advances it.
      const auto first = static_cast<ImDrawIdx>(painter->_VtxCurrentIdx);
      for (int v = 0; v < vertices; ++v)
        painter->PrimWriteVtx({shape.points[v].x, shape.points[v].y}, uv, premultiplied_col32(shape.colours[v]));
      for (uint32_t idx : shape.indices) painter->PrimWriteIdx(static_cast<ImDrawIdx>(first + idx));
    } else if (shape.width > 0) {
      std::vector<ImVec2> points;
      points.reserve(shape.points.size());
      for (const MarkPoint& p : shape.points) points.push_back({p.x, p.y});
      painter->AddPolyline(points.data(), static_cast<int>(points.size()), premultiplied_col32(shape.colour), 0,
                           shape.width);
    }
  }
}

void busy_indicator(ImVec2 centre, float size, bool animate, Rgba background) {
  const bool moving = animate && !reduced_motion();
  const Rect rect{{centre.x - size / 2, centre.y - size / 2}, {centre.x + size / 2, centre.y + size / 2}};
  paint_animated_mark(ImGui::GetWindowDrawList(), rect, MarkStyle::Grey, background,
                      moving ? MarkMotion::Draw : MarkMotion::Still, moving ? static_cast<float>(ImGui::GetTime()) : 0,
                      1);
}

}  // namespace hv::ui

/*
 * Paints glows as triangle fans whose vertex colours fade outwards, and layers three of them into
 * the backdrop. glow_mesh works out the geometry without touching ImGui's state, draw_glow copies
 * it into a painter's buffers, and hearth_backdrop paints from back to front, so the order of its
 * calls decides what covers what.
 */
#include "player/hearth/glow.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "player/hearth/launcher_palette.h"

namespace hv::player {

std::optional<GlowMesh> glow_mesh(float cx, float cy, float rx, float ry, ui::Rgba c) {
  if (rx < 1 || ry < 1) return std::nullopt;
  auto pm = [&](std::uint8_t v) {
    // Scales a channel by the alpha, as premultiplied_col32 expects: 71 at alpha 71 becomes 20.
    return static_cast<std::uint8_t>(std::clamp(std::lround(v * c.a / 255.0), 0L, 255L));
  };
  GlowMesh mesh;
  const unsigned int centre = ui::premultiplied_col32({pm(c.r), pm(c.g), pm(c.b), c.a});
  // The painter blends straight colours: a rim of the centre's hue at
  // alpha 0 is transparent and keeps the fade linear, where a black rim
  // would darken it towards the edge.
  const unsigned int rim = centre & ~IM_COL32_A_MASK;
  mesh.vertices[0] = {{cx, cy}, centre};
  // Steps of 10 degrees. Running to 36 inclusive repeats the first rim point as vertex 37, so the
  // last triangle needs no wrap-around.
  for (int i = 0; i <= 36; ++i) {
    const double t = i * 2 * std::numbers::pi / 36;
    mesh.vertices[i + 1] = {{cx + static_cast<float>(std::cos(t)) * rx, cy + static_cast<float>(std::sin(t)) * ry},
                            rim};
  }
  // Each triangle joins the centre to rim vertices j - 1 and j: j = 2 writes 0, 1, 2 at the start,
  // and j = 37 writes 0, 36, 37 at 105 to 107, the last places.
  for (int j = 2; j <= 37; ++j) {
    const int t = (j - 2) * 3;
    mesh.indices[t] = 0;
    mesh.indices[t + 1] = static_cast<unsigned short>(j - 1);
    mesh.indices[t + 2] = static_cast<unsigned short>(j);
  }
  return mesh;
}

void draw_glow(ImDrawList* painter, float cx, float cy, float rx, float ry, ui::Rgba straight) {
  const std::optional<GlowMesh> mesh = glow_mesh(cx, cy, rx, ry, straight);
  if (!mesh) return;
  // The atlas's white pixel leaves the vertex colours untinted.
  const ImVec2 uv = painter->_Data->TexUvWhitePixel;
  // The reserved counts must match what the two loops write.
  painter->PrimReserve(static_cast<int>(mesh->indices.size()), static_cast<int>(mesh->vertices.size()));
  // Mesh indices count from 0 and need the painter's offset. It is read after PrimReserve, which
  // may restart the count, and before PrimWriteVtx, which advances it.
  const ImDrawIdx base = static_cast<ImDrawIdx>(painter->_VtxCurrentIdx);
  for (const GlowMesh::Vertex& v : mesh->vertices) painter->PrimWriteVtx(v.pos, uv, v.colour);
  for (unsigned short i : mesh->indices) painter->PrimWriteIdx(static_cast<ImDrawIdx>(base + i));
}

// Places are fractions of the rectangle: at (100, 50), sized 800 by 400, the first star stands at
// (196, 122).
std::array<ImVec2, 6> backdrop_stars(const ui::Rect& r) {
  static constexpr float kAt[6][2] = {{0.12f, 0.18f}, {0.22f, 0.09f}, {0.64f, 0.14f},
                                      {0.78f, 0.24f}, {0.90f, 0.08f}, {0.40f, 0.06f}};
  std::array<ImVec2, 6> stars;
  for (int i = 0; i < 6; ++i)
    stars[i] = {r.min.x + kAt[i][0] * r.width(), r.min.y + kAt[i][1] * r.height()};
  return stars;
}

void hearth_backdrop(const ui::Rect& rect, bool dark, bool no_stars) {
  const LauncherPalette& p = launcher_palette(dark);
  ImDrawList* painter = ImGui::GetWindowDrawList();
  // The glows reach past the rectangle's bottom edge and are cut off here; the pop at the end must
  // stay paired with this.
  painter->PushClipRect(rect.min, rect.max, true);
  const float w = rect.width(), h = rect.height(), cx = rect.centre().x, bottom = rect.max.y;
  painter->AddRectFilled(rect.min, rect.max, paint_colour(p.page_fill), 8);
  draw_glow(painter, cx, bottom - 4, 0.62f * w, 0.46f * h, dark ? Rgba{17, 27, 41, 255} : Rgba{255, 255, 255, 255});
  draw_glow(painter, cx, bottom - 4, 0.40f * w, 0.28f * h, dark ? Rgba{29, 44, 66, 255} : Rgba{227, 234, 242, 255});
  draw_glow(painter, cx, bottom - 78, 0.44f * w, 58, dark ? Rgba{71, 47, 26, 71} : Rgba{62, 36, 16, 66});
  if (dark && !no_stars)
    for (const ImVec2& star : backdrop_stars(rect)) painter->AddCircleFilled(star, 1.5f, paint_colour({140, 121, 99, 140}));
  // Drawn last so that no glow covers the outline.
  painter->AddRect(rect.min, rect.max, paint_colour(p.outline), 8, 0, 1);
  painter->PopClipRect();
}

}  // namespace hv::player

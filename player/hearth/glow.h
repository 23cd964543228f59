#pragma once
// Soft elliptical glows and the hangout's backdrop: painted decoration
// instead of bitmap art, no textures and no state.

#include <array>
#include <optional>

#include "ui/kit/response.h"

struct ImDrawList;

namespace hv::player {

// One glow as a mesh: the centre in the colour, 37 rim vertices (the first
// and last coincide) fully transparent, and a fan of 36 triangles between
// them, so the colour fades linearly to nothing at the rim.
struct GlowMesh {
  struct Vertex {
    ImVec2 pos;
    unsigned int colour;  // packed as the painter takes it (straight alpha)
  };
  std::array<Vertex, 38> vertices;
  std::array<unsigned short, 36 * 3> indices;
};

// The glow centred on (cx, cy) with radii rx, ry in `straight` (not
// premultiplied) colour; none when either radius is below 1.
std::optional<GlowMesh> glow_mesh(float cx, float cy, float rx, float ry, ui::Rgba straight);

// Adds the glow to the painter as one shape; nothing when it has none.
void draw_glow(ImDrawList* painter, float cx, float cy, float rx, float ry, ui::Rgba straight);

// Where the six stars of the dark backdrop stand in `rect`.
std::array<ImVec2, 6> backdrop_stars(const ui::Rect& rect);

// The hangout's backdrop painted into `rect` (already allocated by the
// caller): the page fill, three stage glows near the bottom, six stars in
// the dark look unless `no_stars`, and an outline.
void hearth_backdrop(const ui::Rect& rect, bool dark, bool no_stars);

}  // namespace hv::player

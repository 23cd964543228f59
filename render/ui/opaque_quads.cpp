#include "render/ui/opaque_quads.h"

#include <algorithm>
#include <cmath>

namespace hv::render {

namespace {

// The sampler filters linearly with clamped edges: every texel the four
// around (u, v) could give has to be opaque.
bool opaque_texel_at(float u, float v, std::span<const uint32_t> texels, uint32_t width, uint32_t height) {
  if (width == 0 || height == 0 || texels.size() < size_t(width) * height) return false;
  if (!std::isfinite(u) || !std::isfinite(v)) return false;
  const auto around = [](float t, uint32_t size) {
    const float at = std::floor(t * float(size) - 0.5f);
    const auto clamp = [size](float i) { return uint32_t(std::clamp(i, 0.0f, float(size - 1))); };
    return std::pair{clamp(at), clamp(at + 1)};
  };
  const auto [x0, x1] = around(u, width);
  const auto [y0, y1] = around(v, height);
  for (uint32_t y : {y0, y1})
    for (uint32_t x : {x0, x1})
      if ((texels[size_t(y) * width + x] >> 24) != 255) return false;
  return true;
}

// The pixels whose centres lie in [from, to) on one axis, a little inside
// it: a vertex is snapped to a fraction of a pixel before it is rasterised.
std::pair<int64_t, int64_t> centres_inside(float from, float to) {
  constexpr float kSnap = 1.0f / 128, kFar = 1e9f;
  return {int64_t(std::ceil(std::clamp(from, -kFar, kFar) - 0.5f + kSnap)),
          int64_t(std::floor(std::clamp(to, -kFar, kFar) - 0.5f - kSnap)) + 1};
}

}  // namespace

void add_opaque_quads(std::span<const UiVertex> vertices, std::span<const uint32_t> indices,
                      std::span<const uint32_t> texels, uint32_t width, uint32_t height, std::vector<VkRect2D>& out) {
  const auto same_uv = [](const UiVertex& a, const UiVertex& b) { return a.uv[0] == b.uv[0] && a.uv[1] == b.uv[1]; };
  for (size_t i = 0; i + 6 <= indices.size();) {
    const uint32_t a = indices[i], b = indices[i + 1], c = indices[i + 2], d = indices[i + 5];
    const bool pattern = indices[i + 3] == a && indices[i + 4] == c;
    if (!pattern || std::max({a, b, c, d}) >= vertices.size()) {
      ++i;
      continue;
    }
    const UiVertex& va = vertices[a];
    const UiVertex& vb = vertices[b];
    const UiVertex& vc = vertices[c];
    const UiVertex& vd = vertices[d];
    // a b c d round the rectangle, from either corner and either way.
    const bool across = va.pos[1] == vb.pos[1] && vb.pos[0] == vc.pos[0] && vc.pos[1] == vd.pos[1] &&
                        vd.pos[0] == va.pos[0];
    const bool down = va.pos[0] == vb.pos[0] && vb.pos[1] == vc.pos[1] && vc.pos[0] == vd.pos[0] &&
                      vd.pos[1] == va.pos[1];
    bool opaque = across || down;
    for (const UiVertex* v : {&vb, &vc, &vd})
      opaque = opaque && v->color[3] == 255 && same_uv(*v, va) && std::equal(v->clip, v->clip + 4, va.clip);
    opaque = opaque && va.color[3] == 255 && opaque_texel_at(va.uv[0], va.uv[1], texels, width, height);
    i += opaque ? 6 : 1;
    if (!opaque) continue;
    const auto [x0, x1] = centres_inside(std::min(va.pos[0], vc.pos[0]), std::max(va.pos[0], vc.pos[0]));
    const auto [y0, y1] = centres_inside(std::min(va.pos[1], vc.pos[1]), std::max(va.pos[1], vc.pos[1]));
    // The shader keeps the centres in [clip.min, clip.max).
    const auto [cx0, cx1] = centres_inside(va.clip[0], va.clip[2]);
    const auto [cy0, cy1] = centres_inside(va.clip[1], va.clip[3]);
    const int64_t left = std::max({x0, cx0, int64_t(0)}), top = std::max({y0, cy0, int64_t(0)});
    const int64_t right = std::min(x1, cx1), bottom = std::min(y1, cy1);
    if (right <= left || bottom <= top || (right - left) * (bottom - top) < kOpaqueQuadMinPixels) continue;
    out.push_back({{int32_t(left), int32_t(top)}, {uint32_t(right - left), uint32_t(bottom - top)}});
  }
}

}  // namespace hv::render

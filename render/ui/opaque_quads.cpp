#include "render/ui/opaque_quads.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace hv::render {

namespace {

// The sampler filters linearly with clamped edges: every texel of the four
// around (u, v) that it could give has to hold `wanted` in the bits of `mask`.
bool texels_around_hold(float u, float v, std::span<const uint32_t> texels, uint32_t width, uint32_t height,
                        uint32_t mask, uint32_t wanted) {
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
      if ((texels[size_t(y) * width + x] & mask) != wanted) return false;
  return true;
}

constexpr uint32_t kAlphaBits = 0xFF000000u, kOpaqueWhite = 0xFFFFFFFFu;

// The toolkit's rectangle at indices[i]: two triangles a b c, a c d round an
// axis-aligned rectangle, from either corner and either way, its corners of
// full alpha on one texture coordinate and in one clip.
struct Quad {
  const UiVertex* corners[4];  // a b c d
  const UiVertex& a() const { return *corners[0]; }
  const UiVertex& c() const { return *corners[2]; }
};

std::optional<Quad> quad_at(std::span<const UiVertex> vertices, std::span<const uint32_t> indices, size_t i) {
  if (i + 6 > indices.size()) return std::nullopt;
  const uint32_t a = indices[i], b = indices[i + 1], c = indices[i + 2], d = indices[i + 5];
  if (indices[i + 3] != a || indices[i + 4] != c || std::max({a, b, c, d}) >= vertices.size()) return std::nullopt;
  const UiVertex& va = vertices[a];
  const UiVertex& vb = vertices[b];
  const UiVertex& vc = vertices[c];
  const UiVertex& vd = vertices[d];
  const bool across =
      va.pos[1] == vb.pos[1] && vb.pos[0] == vc.pos[0] && vc.pos[1] == vd.pos[1] && vd.pos[0] == va.pos[0];
  const bool down =
      va.pos[0] == vb.pos[0] && vb.pos[1] == vc.pos[1] && vc.pos[0] == vd.pos[0] && vd.pos[1] == va.pos[1];
  if (!across && !down) return std::nullopt;
  for (const UiVertex* v : {&va, &vb, &vc, &vd})
    if (v->color[3] != 255 || v->uv[0] != va.uv[0] || v->uv[1] != va.uv[1] || !std::equal(v->clip, v->clip + 4, va.clip))
      return std::nullopt;
  return Quad{{&va, &vb, &vc, &vd}};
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
  for (size_t i = 0; i + 6 <= indices.size();) {
    const std::optional<Quad> quad = quad_at(vertices, indices, i);
    const bool opaque =
        quad && texels_around_hold(quad->a().uv[0], quad->a().uv[1], texels, width, height, kAlphaBits, kAlphaBits);
    i += opaque ? 6 : 1;
    if (!opaque) continue;
    const UiVertex& va = quad->a();
    const UiVertex& vc = quad->c();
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

std::vector<FilledQuad> take_filled_quads(std::span<const UiVertex> vertices, std::vector<uint32_t>& indices,
                                          std::vector<UiDraw>& draws,
                                          const std::map<TextureId, UiTexture>& textures) {
  std::vector<FilledQuad> filled;
  // What the triangles left to draw may touch, each its bounds within its
  // clip; a quad filled before them must not lie under any of them.
  std::vector<std::array<float, 4>> drawn;
  const auto under_drawn = [&](const std::array<float, 4>& r) {
    return std::any_of(drawn.begin(), drawn.end(),
                       [&](const std::array<float, 4>& d) { return d[0] < r[2] && d[2] > r[0] && d[1] < r[3] && d[3] > r[1]; });
  };
  const auto whole = [](float v) { return std::isfinite(v) && v == std::floor(v); };
  std::vector<uint32_t> kept;
  kept.reserve(indices.size());
  for (UiDraw& draw : draws) {
    const auto found = textures.find(draw.texture);
    const std::span<const uint32_t> list = std::span(indices).subspan(draw.first_index, draw.index_count);
    const uint32_t first = uint32_t(kept.size());
    for (size_t i = 0; i < list.size();) {
      const std::optional<Quad> quad = quad_at(vertices, list, i);
      if (quad && found != textures.end()) {
        const UiVertex& va = quad->a();
        const UiVertex& vc = quad->c();
        const std::array<float, 4> r{std::max(std::min(va.pos[0], vc.pos[0]), va.clip[0]),
                                     std::max(std::min(va.pos[1], vc.pos[1]), va.clip[1]),
                                     std::min(std::max(va.pos[0], vc.pos[0]), va.clip[2]),
                                     std::min(std::max(va.pos[1], vc.pos[1]), va.clip[3])};
        const UiTexture& texture = found->second;
        const bool fills =
            std::all_of(quad->corners, quad->corners + 4,
                        [&](const UiVertex* v) {
                          return std::equal(v->color, v->color + 4, va.color) && whole(v->pos[0]) && whole(v->pos[1]);
                        }) &&
            r[2] > r[0] && r[3] > r[1] && (r[2] - r[0]) * (r[3] - r[1]) >= float(kOpaqueQuadMinPixels) &&
            texels_around_hold(va.uv[0], va.uv[1], texture.pixels, texture.width, texture.height, kOpaqueWhite,
                               kOpaqueWhite) &&
            !under_drawn(r);
        if (fills) {
          filled.push_back({{{int32_t(r[0]), int32_t(r[1])}, {uint32_t(r[2] - r[0]), uint32_t(r[3] - r[1])}},
                            {va.color[0], va.color[1], va.color[2], va.color[3]}});
          i += 6;
          continue;
        }
      }
      // A triangle drawn as it is: its bounds within its clip (its corners
      // share one); one whose bounds are unknown is taken to touch everything.
      const size_t n = std::min<size_t>(3, list.size() - i);
      std::array<float, 4> bounds{INFINITY, INFINITY, -INFINITY, -INFINITY};
      bool known = n == 3;
      for (size_t k = i; k < i + n; ++k) {
        kept.push_back(list[k]);
        if (list[k] >= vertices.size()) {
          known = false;
          continue;
        }
        const UiVertex& v = vertices[list[k]];
        bounds = {std::min(bounds[0], v.pos[0]), std::min(bounds[1], v.pos[1]), std::max(bounds[2], v.pos[0]),
                  std::max(bounds[3], v.pos[1])};
      }
      if (known) {
        const float* clip = vertices[list[i]].clip;
        bounds = {std::max(bounds[0], clip[0]), std::max(bounds[1], clip[1]), std::min(bounds[2], clip[2]),
                  std::min(bounds[3], clip[3])};
      }
      if (!known || !std::all_of(bounds.begin(), bounds.end(), [](float b) { return std::isfinite(b); }))
        bounds = {-INFINITY, -INFINITY, INFINITY, INFINITY};
      if (bounds[2] > bounds[0] && bounds[3] > bounds[1]) drawn.push_back(bounds);
      i += n;
    }
    draw.first_index = first;
    draw.index_count = uint32_t(kept.size()) - first;
  }
  indices = std::move(kept);
  return filled;
}

}  // namespace hv::render

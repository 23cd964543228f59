#include "render/cascades/sun_cascades.h"

#include <algorithm>
#include <cmath>

#include "asset/math/transform.h"
#include "platform/threads/pool.h"

namespace hv::render {

namespace {

constexpr size_t kSpherePiece = 1024;

Vec3f up_for(Vec3f direction) { return std::abs(direction[1]) > 0.99f ? Vec3f{0, 0, 1} : Vec3f{0, 1, 0}; }

uint64_t total_instances(std::span<const MeshDraw> batches) {
  uint64_t total = 0;
  for (const MeshDraw& b : batches) total += b.instance_count;
  return total;
}

void choose_one_cascade(SlotInstances drawn, std::span<const MeshDraw> batches, std::span<const Vec4f> spheres,
                        const ShadowCascade& cascade, CascadeCasters& out) {
  const auto planes = shadow_view_planes(cascade.read_view_proj);
  size_t sphere = 0;
  for (const MeshDraw& batch : batches) {
    const size_t begin = batch.first_instance;
    const size_t end = std::min<size_t>(size_t(batch.first_instance) + batch.instance_count, drawn.size());
    const auto first = static_cast<uint32_t>(out.slots.size());
    for (size_t i = begin; i < end; ++i, ++sphere) {
      const Vec4f& s = spheres[sphere];
      if (sphere_inside(planes, {s[0], s[1], s[2]}, s[3])) out.slots.push_back(drawn.slots[i]);
    }
    const auto count = static_cast<uint32_t>(out.slots.size()) - first;
    if (count > 0) out.draws.push_back({batch.mesh, batch.material, first, count});
  }
}

// A point read from a cascade moves by at most this many texels before the
// read (the normal offset), and the filter reaches this many texels around
// it; one more covers rounding.
constexpr float kReadReach = kCascadeNormalOffset + 3.0f + 1.0f;

// The corners of the camera's view between two view depths.
std::array<Vec3f, 8> slice_corners(const Mat4f& inv_camera, float near, float from, float to) {
  std::array<Vec3f, 8> corners{};
  size_t k = 0;
  for (const float depth : {from, to}) {
    for (const float y : {-1.0f, 1.0f}) {
      for (const float x : {-1.0f, 1.0f}) {
        const Vec4f p = mat_apply(inv_camera, {x, y, near / depth, 1});
        corners[k++] = {p[0] / p[3], p[1] / p[3], p[2] / p[3]};
      }
    }
  }
  return corners;
}

// Columns x to x + width, rows y to y + height.
struct TexelRect {
  uint32_t x = 0, y = 0, width = 0, height = 0;
};

// The texels under the corners as the main pass finds a point's texel, with
// the read's reach around them.
TexelRect texels_under(const Mat4f& view_proj, std::span<const Vec3f> corners, uint32_t size) {
  float lo[2] = {1e30f, 1e30f}, hi[2] = {-1e30f, -1e30f};
  for (const Vec3f& p : corners) {
    const Vec4f clip = mat_apply(view_proj, {p[0], p[1], p[2], 1});
    const float uv[2] = {clip[0] / clip[3] * 0.5f + 0.5f, 0.5f - clip[1] / clip[3] * 0.5f};
    for (int i = 0; i < 2; ++i) {
      lo[i] = std::min(lo[i], uv[i]);
      hi[i] = std::max(hi[i], uv[i]);
    }
  }
  const float whole = float(size);
  uint32_t from[2], to[2];
  for (int i = 0; i < 2; ++i) {
    from[i] = uint32_t(std::clamp(std::floor(lo[i] * whole - kReadReach), 0.0f, whole));
    to[i] = uint32_t(std::clamp(std::ceil(hi[i] * whole + kReadReach), 0.0f, whole));
    if (!(to[i] > from[i])) from[i] = 0, to[i] = size;
  }
  return {from[0], from[1], to[0] - from[0], to[1] - from[1]};
}

// Where the main pass starts reading cascade c: its slice's start, less the
// band at the end of the slice before, where the two are blended.
float cascade_read_start(const std::array<ShadowCascade, kCascadeCount>& cascades, size_t c, float near) {
  if (c == 0) return near;
  const float before = c >= 2 ? cascades[c - 2].far : 0.0f;
  const float end = cascades[c - 1].far;
  return std::max(near, end - (end - before) * kCascadeBlendBand);
}

}  // namespace

std::array<float, kCascadeCount> cascade_splits(float near, float shadow_distance) {
  const float reach = std::max({shadow_distance, 1.0f, 2 * near});
  const float ratio = reach / near;
  std::array<float, kCascadeCount> splits{};
  for (size_t i = 1; i <= kCascadeCount; ++i) {
    const float t = float(i) / float(kCascadeCount);
    splits[i - 1] = 0.25f * (near + (reach - near) * t) + 0.75f * near * std::pow(ratio, t);
  }
  splits[kCascadeCount - 1] = reach;
  return splits;
}

Vec3f sun_shadow_direction(Vec3f sun_direction) { return normalized_or(sun_direction, {0, 1, 0}); }

std::array<ShadowCascade, kCascadeCount> fit_cascades(const CascadeInputs& in) {
  const float near = std::max(in.proj[14], 0.01f);
  const auto splits = cascade_splits(near, in.shadow_distance);
  const Vec3f sun = sun_shadow_direction(in.sun_direction);
  const Vec3f up = up_for(sun);
  const Mat4f rotation = look_to({0, 0, 0}, {-sun[0], -sun[1], -sun[2]}, up);
  const Mat4f unrotate = mat_inverse(rotation);
  const Mat4f inv_camera = mat_inverse(mat_mul(in.proj, in.view));
  const float size = float(std::max(in.shadow_size, 1u));

  std::array<ShadowCascade, kCascadeCount> cascades{};
  float start = near;
  for (size_t c = 0; c < kCascadeCount; ++c) {
    const float end = splits[c];
    const std::array<Vec3f, 8> corners = slice_corners(inv_camera, near, start, end);
    Vec3f centre{0, 0, 0};
    for (const Vec3f& p : corners) {
      for (int i = 0; i < 3; ++i) centre[i] += p[i] / 8;
    }
    float radius = 0;
    for (const Vec3f& p : corners) {
      radius = std::max(radius, vec_length({p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]}));
    }
    radius = std::ceil(radius * 16) * 0.0625f;
    const float texel = 2 * radius / size;
    Vec3f light = asset::transform_point(rotation, centre);
    if (texel > 0) {
      light[0] = std::floor(light[0] / texel) * texel;
      light[1] = std::floor(light[1] / texel) * texel;
    }
    const Vec3f snapped = asset::transform_point(unrotate, light);
    const float back = std::max(in.shadow_distance, 50.0f) + radius;
    const Vec3f eye{snapped[0] + sun[0] * back, snapped[1] + sun[1] * back, snapped[2] + sun[2] * back};
    const Mat4f view = look_to(eye, {-sun[0], -sun[1], -sun[2]}, up);
    const float depth = back + radius;
    Mat4f proj{};
    proj[0] = 1 / radius;
    proj[5] = 1 / radius;
    proj[10] = -1 / depth;
    proj[15] = 1;
    const Mat4f view_proj = mat_mul(proj, view);
    cascades[c] = {view_proj, end, texel, {uint32_t(size), uint32_t(size)}, view_proj};
    start = end;
  }
  if (in.other_views) return cascades;
  // Each layer holds only the texels its view reads, moved by whole texels
  // to the layer's first: the same depths at the same places in the world,
  // on a smaller area to clear and draw.
  for (size_t c = 0; c < kCascadeCount; ++c) {
    ShadowCascade& cascade = cascades[c];
    const auto read = slice_corners(inv_camera, near, cascade_read_start(cascades, c, near), cascade.far);
    const TexelRect area = texels_under(cascade.view_proj, read, uint32_t(size));
    cascade.view_proj[12] -= 2 * float(area.x) / size;
    cascade.view_proj[13] += 2 * float(area.y) / size;
    cascade.read = {area.width, area.height};
    // Columns 0 to width and rows 0 to height stretched over the whole of
    // clip space (rows run down, as y runs up).
    const float sx = size / float(area.width), sy = size / float(area.height);
    Mat4f& reads = cascade.read_view_proj;
    reads = cascade.view_proj;
    for (int col = 0; col < 4; ++col) {
      reads[col * 4 + 0] = reads[col * 4 + 0] * sx + (col == 3 ? sx - 1 : 0);
      reads[col * 4 + 1] = reads[col * 4 + 1] * sy + (col == 3 ? 1 - sy : 0);
    }
  }
  return cascades;
}

void compute_caster_spheres(SlotInstances drawn, std::span<const MeshDraw> batches,
                            std::span<const float> mesh_radii, std::vector<Vec4f>& spheres, WorkerPool* pool) {
  const bool parallel = pool && total_instances(batches) >= kCascadeParallelInstances;
  spheres.clear();
  struct Range {
    size_t begin, end, first_sphere;
    float radius;
  };
  std::vector<Range> ranges;
  for (const MeshDraw& b : batches) {
    const size_t begin = b.first_instance;
    const size_t end = std::max(begin, std::min<size_t>(size_t(b.first_instance) + b.instance_count, drawn.size()));
    ranges.push_back({begin, end, spheres.size(), b.mesh < mesh_radii.size() ? mesh_radii[b.mesh] : 0.0f});
    spheres.resize(spheres.size() + (end - begin));
  }
  const auto fill = [&](const Range& r, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) spheres[r.first_sphere + (i - r.begin)] = instance_sphere(drawn[i], r.radius);
  };
  if (!parallel) {
    for (const Range& r : ranges) fill(r, r.begin, r.end);
    return;
  }
  // Pieces of the whole list, not of each batch: many small batches are as
  // parallel as one large one.
  pool->parallel_for(spheres.size(), kSpherePiece, [&](size_t a, size_t b) {
    auto r = std::upper_bound(ranges.begin(), ranges.end(), a,
                              [](size_t at, const Range& range) { return at < range.first_sphere; });
    for (--r; a < b; ++r) {
      const size_t from = r->begin + (a - r->first_sphere);
      const size_t to = std::min(r->end, r->begin + (b - r->first_sphere));
      fill(*r, from, to);
      a += to - from;
    }
  });
}

void choose_cascade_casters(SlotInstances drawn, std::span<const MeshDraw> batches,
                            std::span<const Vec4f> spheres,
                            const std::array<ShadowCascade, kCascadeCount>& cascades,
                            std::array<CascadeCasters, kCascadeCount>& casters, WorkerPool* pool) {
  const bool parallel = pool && total_instances(batches) >= kCascadeParallelInstances;
  for (CascadeCasters& c : casters) {
    c.draws.clear();
    c.slots.clear();
  }
  if (parallel) {
    pool->parallel_for(kCascadeCount, 1, [&](size_t a, size_t b) {
      for (size_t c = a; c < b; ++c) choose_one_cascade(drawn, batches, spheres, cascades[c], casters[c]);
    });
  } else {
    for (size_t c = 0; c < kCascadeCount; ++c) choose_one_cascade(drawn, batches, spheres, cascades[c], casters[c]);
  }
}

}  // namespace hv::render

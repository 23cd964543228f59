/*
 * Computes a grid of light probes around the camera on the CPU, one pass per call of
 * compute_gi_probes(). A pass moves the probe cascades with the camera, voxelises the instances
 * into a box around each cascade, lights the voxels, then traces rays from the probes through the
 * voxels to gather that light. Voxels are lit partly by the probes of the pass before, so light
 * gains a bounce from pass to pass through GiState. The steps must keep this order, since each
 * reads what the one before wrote. Parallel loops write to lists of their own, which are merged on
 * the calling thread.
 */
#include "render/gi/gi_probes.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "asset/math/transform.h"
#include "engine/math/scalar.h"
#include "platform/threads/pool.h"

namespace hv::render {

namespace {

// Marks a voxel that holds no surface; other values in `slots` index the cascade's `voxels`.
constexpr uint32_t kEmptySlot = 0xFFFFFFFFu;
constexpr float kFloatMax = std::numeric_limits<float>::max();

Vec3f gi_add(Vec3f a, Vec3f b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec3f gi_sub(Vec3f a, Vec3f b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3f gi_scale(Vec3f a, float s) { return {a[0] * s, a[1] * s, a[2] * s}; }
Vec3f gi_mul(Vec3f a, Vec3f b) { return {a[0] * b[0], a[1] * b[1], a[2] * b[2]}; }
Vec3f gi_v3(engine::Vec3 v) { return {v.x, v.y, v.z}; }
size_t voxel_index(uint32_t x, uint32_t y, uint32_t z) { return x + kVoxelX * (y + kVoxelY * size_t(z)); }
// One brick covers 4 x 4 x 4 voxels, so voxel (6, 1, 9) belongs to brick (1, 0, 2). A ray can
// cross an empty brick in one step.
size_t brick_index(uint32_t x, uint32_t y, uint32_t z) {
  return (x / 4) + (kVoxelX / 4) * ((y / 4) + (kVoxelY / 4) * size_t(z / 4));
}

// One instance to voxelise into one cascade; an instance appears once for each cascade, as each
// has its own box and voxel size.
struct WorkItem {
  uint32_t cascade = 0, batch = 0, instance = 0;
};

// Runs fn(i) for i in [0, n), on the pool when there is one.
template <class Fn>
void gi_for(WorkerPool* pool, size_t n, size_t grain, Fn&& fn) {
  // Calls of fn may run at the same time and in any order, so fn(i) must write nothing that
  // another index reads or writes. Work of at most one grain stays on the calling thread.
  if (pool && n > grain) {
    pool->parallel_for(n, grain, [&](size_t a, size_t b) {
      for (size_t i = a; i < b; ++i) fn(i);
    });
  } else {
    for (size_t i = 0; i < n; ++i) fn(i);
  }
}

Vec3f grid_sample(const std::shared_ptr<const engine::AlbedoGrid>& grid, float u, float v) {
  // White is the neutral factor: a material without a usable grid keeps its plain colour when the
  // sample is multiplied in.
  if (!grid || grid->width == 0 || grid->height == 0 || grid->cells.empty()) return {1, 1, 1};
  const float fu = u - std::floor(u), fv = v - std::floor(v);
  // The fraction makes the grid repeat, also for negative coordinates: u = -0.25 gives 0.75. For a
  // tiny negative u the fraction can round up to 1, which would be one column too far, so the
  // index is held to the last column.
  const uint32_t column = std::min(static_cast<uint32_t>(std::max(float(grid->width) * fu, 0.0f)), grid->width - 1);
  const uint32_t row = std::min(static_cast<uint32_t>(std::max(float(grid->height) * fv, 0.0f)), grid->height - 1);
  const size_t cell = column + size_t(grid->width) * row;
  if (cell >= grid->cells.size()) return {1, 1, 1};
  return grid->cells[cell];
}

// The point of triangle abc closest to p.
Vec3f closest_on_triangle(Vec3f p, Vec3f a, Vec3f b, Vec3f c) {
  const Vec3f ab = gi_sub(b, a), ac = gi_sub(c, a), ap = gi_sub(p, a);
  const float d1 = vec_dot(ab, ap), d2 = vec_dot(ac, ap);
  // The tests go through the triangle's regions: a corner is returned when p lies beyond both of
  // its edges, an edge point when p lies outside that edge, and what remains is over the face. The
  // dot products are shared between the tests, so the order of the returns matters.
  if (d1 <= 0 && d2 <= 0) return a;
  const Vec3f bp = gi_sub(p, b);
  const float d3 = vec_dot(ab, bp), d4 = vec_dot(ac, bp);
  if (d3 >= 0 && d4 <= d3) return b;
  const float vc = d1 * d4 - d3 * d2;
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return gi_add(a, gi_scale(ab, d1 / (d1 - d3)));
  const Vec3f cp = gi_sub(p, c);
  const float d5 = vec_dot(ab, cp), d6 = vec_dot(ac, cp);
  if (d6 >= 0 && d5 <= d6) return c;
  const float vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return gi_add(a, gi_scale(ac, d2 / (d2 - d6)));
  const float va = d3 * d6 - d5 * d4;
  if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
    return gi_add(b, gi_scale(gi_sub(c, b), (d4 - d3) / ((d4 - d3) + (d5 - d6))));
  // The three areas become weights that add up to 1. Near-degenerate triangles, for which the sum
  // could vanish, are dropped by voxelize_triangle() before it calls this.
  const float denom = 1 / (va + vb + vc);
  return gi_add(a, gi_add(gi_scale(ab, vb * denom), gi_scale(ac, vc * denom)));
}

struct TriangleSource {
  const GiRequest* request = nullptr;
  const engine::Mesh* mesh = nullptr;
  const Mat4f* model = nullptr;
  Vec3f instance_color{};
  float instance_emissive = 0;
  const VoxelCascade* cascade = nullptr;
};

const GiMaterial kDefaultGiMaterial{};

void voxelize_triangle(const TriangleSource& s, std::vector<GiVoxelSample>& out, const uint32_t* tri, uint32_t material) {
  const auto& materials = *s.request->materials;
  const GiMaterial* m = &kDefaultGiMaterial;
  // A material number that is out of range or names an empty entry falls back to material 0, and
  // if that is missing or empty too, to the default. A skipped material does not fall back: its
  // triangles leave no voxels.
  if (material < materials.size() && materials[material].state != GiMaterial::kEmpty) {
    m = &materials[material];
  } else if (!materials.empty() && materials[0].state != GiMaterial::kEmpty) {
    m = &materials[0];
  }
  if (m->state == GiMaterial::kSkipped) return;
  const engine::Vertex& va = s.mesh->vertices[tri[0]];
  const engine::Vertex& vb = s.mesh->vertices[tri[1]];
  const engine::Vertex& vc = s.mesh->vertices[tri[2]];
  // Colour is sampled once per triangle, at the mean of its corners' coordinates, so every voxel
  // the triangle touches gets the same albedo and emission.
  const float u = (va.uv.x + vb.uv.x + vc.uv.x) / 3, v = (va.uv.y + vb.uv.y + vc.uv.y) / 3;
  const Vec3f tint = gi_scale(gi_add(gi_add(gi_v3(va.tint), gi_v3(vb.tint)), gi_v3(vc.tint)), 1.0f / 3);
  Vec3f albedo = gi_mul(gi_mul(gi_mul(grid_sample(m->albedo_grid, u, v), m->base_color), tint), s.instance_color);
  // Held to 0..1 so that a surface cannot reflect more light than reaches it; otherwise the
  // bounces fed back from pass to pass could grow. The emission is not limited.
  for (float& c : albedo) c = std::clamp(c, 0.0f, 1.0f);
  const Vec3f emissive =
      gi_add(gi_mul(grid_sample(m->emissive_grid, u, v), m->emissive), gi_scale(albedo, s.instance_emissive));
  const Vec3f a = asset::transform_point(*s.model, gi_v3(va.position));
  const Vec3f b = asset::transform_point(*s.model, gi_v3(vb.position));
  const Vec3f c = asset::transform_point(*s.model, gi_v3(vc.position));
  Vec3f normal = vec_cross(gi_sub(b, a), gi_sub(c, a));
  const float len = vec_length(normal);
  // Written as a negation so that a NaN length from bad positions is refused along with a triangle
  // of no area, before the division below.
  if (!(len >= 1e-12f)) return;
  normal = gi_scale(normal, 1 / len);
  const VoxelCascade& vox = *s.cascade;
  // Slightly more than half a voxel's diagonal (about 0.866 of its side), so each voxel whose cube
  // the triangle touches has its centre within reach, and thin surfaces leave no holes.
  const float reach = 0.87f * vox.size;
  const std::array<uint32_t, 3> dims{kVoxelX, kVoxelY, kVoxelZ};
  std::array<int64_t, 3> lo{}, hi{};
  for (int axis = 0; axis < 3; ++axis) {
    const float mn = std::min({a[axis], b[axis], c[axis]}), mx = std::max({a[axis], b[axis], c[axis]});
    lo[axis] = engine::saturating_floor_i32(double((mn - reach - vox.origin[axis]) / vox.size));
    hi[axis] = engine::saturating_floor_i32(double((mx + reach - vox.origin[axis]) / vox.size));
    // A triangle wholly off the grid on one axis is dropped before clamping, which would otherwise
    // pull its range onto the border voxels. The clamp then bounds the loops even for a huge
    // triangle.
    if (hi[axis] < 0 || lo[axis] > int64_t(dims[axis]) - 1) return;
    lo[axis] = std::max<int64_t>(lo[axis], 0);
    hi[axis] = std::min<int64_t>(hi[axis], dims[axis] - 1);
  }
  for (int64_t z = lo[2]; z <= hi[2]; ++z) {
    for (int64_t y = lo[1]; y <= hi[1]; ++y) {
      for (int64_t x = lo[0]; x <= hi[0]; ++x) {
        const Vec3f centre{vox.origin[0] + (float(x) + 0.5f) * vox.size, vox.origin[1] + (float(y) + 0.5f) * vox.size,
                           vox.origin[2] + (float(z) + 0.5f) * vox.size};
        // The distance to the plane is never more than the distance to the triangle, so this cheap
        // test rejects only voxels that the exact test below would reject as well.
        if (std::abs(vec_dot(normal, gi_sub(centre, a))) > reach) continue;
        const Vec3f d = gi_sub(closest_on_triangle(centre, a, b, c), centre);
        if (vec_dot(d, d) > reach * reach) continue;
        out.push_back({uint32_t(voxel_index(uint32_t(x), uint32_t(y), uint32_t(z))), albedo, emissive, normal});
      }
    }
  }
}

float box_distance2(Vec3f p, Vec3f lo, Vec3f hi) {
  float d2 = 0;
  for (int i = 0; i < 3; ++i) {
    const float d = p[i] < lo[i] ? lo[i] - p[i] : (p[i] > hi[i] ? p[i] - hi[i] : 0.0f);
    d2 += d * d;
  }
  return d2;
}

void voxelize_instance(const GiRequest& request, const VoxelCascade& vox, const WorkItem& item,
                       std::vector<GiVoxelSample>& out) {
  const MeshDraw& batch = request.batches[item.batch];
  // Batches and instances come from the request and may name a mesh or an instance that is not
  // there; such items yield no samples.
  if (!request.meshes || batch.mesh >= request.meshes->size() || item.instance >= request.instances.size()) return;
  const GiMesh& source = (*request.meshes)[batch.mesh];
  if (!source.mesh) return;
  const GpuInstance& instance = request.instances[item.instance];
  const Mat4f& m = instance.model;
  // The longest of the matrix's three axis columns. Under uneven scale it makes the bounding
  // spheres too large rather than too small, so no part that touches the box is missed.
  const float scale = std::max({vec_length({m[0], m[1], m[2]}), vec_length({m[4], m[5], m[6]}),
                                vec_length({m[8], m[9], m[10]})});
  const Vec3f box_hi{vox.origin[0] + float(kVoxelX) * vox.size, vox.origin[1] + float(kVoxelY) * vox.size,
                     vox.origin[2] + float(kVoxelZ) * vox.size};
  const float radius = source.radius * scale;
  // The sphere sits at the instance's translation, the place of the mesh's own origin, so `radius`
  // has to be measured from there.
  if (box_distance2({m[12], m[13], m[14]}, vox.origin, box_hi) > radius * radius) return;
  const TriangleSource s{&request, source.mesh.get(), &m, {instance.color[0], instance.color[1], instance.color[2]},
                         instance.params[0], &vox};
  const engine::Mesh& mesh = *source.mesh;
  const auto emit = [&](const uint32_t* indices, size_t triangles, uint32_t part_material) {
    const uint32_t material = batch.material != 0 ? batch.material : part_material;
    for (size_t t = 0; t < triangles; ++t) {
      const uint32_t* tri = indices + 3 * t;
      // A triangle with an index past the vertices is left out, and the rest of the mesh is still
      // voxelised.
      if (tri[0] >= mesh.vertices.size() || tri[1] >= mesh.vertices.size() || tri[2] >= mesh.vertices.size()) continue;
      voxelize_triangle(s, out, tri, material);
    }
  };
  if (source.cluster_lod) {
    const ClusterLod& lod = *source.cluster_lod;
    // Simplification errors up to half a voxel are accepted, so cascades with larger voxels use
    // coarser clusters and fewer triangles.
    const float threshold = vox.size / 2;
    for (const ClusterPart& part : lod.parts) {
      size_t run_start = 0, run_end = 0;
      bool open = false;
      // Chosen clusters whose indices follow each other are joined into one run. A cluster that is
      // not chosen, or a gap in the indices, ends the run and emits it.
      const auto flush = [&] {
        if (open) emit(lod.indices.data() + run_start, (run_end - run_start) / 3, part.material);
        open = false;
      };
      for (uint32_t ci = part.first_cluster; ci < part.end_cluster && ci < lod.clusters.size(); ++ci) {
        const Cluster& cl = lod.clusters[ci];
        const float parent = cl.parent_bounds.error, own = cl.own_bounds.error;
        // A cluster is used when its own error is small enough but its parent's is not, which
        // picks one level for each piece of surface. With voxels of 0.5 and scale 1 the threshold
        // is 0.25: own error 0.1 under a parent of 0.4 is taken, own error 0.4 is not. A parent
        // error of kFloatMax counts as too coarse at any scale.
        const bool coarse_enough = parent > 0 && (parent == kFloatMax || parent * scale > threshold);
        const bool fine_enough = own <= 0 || (own != kFloatMax && own * scale <= threshold);
        const Vec3f centre = asset::transform_point(m, {cl.bounds.center[0], cl.bounds.center[1], cl.bounds.center[2]});
        const float r = cl.bounds.radius * scale;
        const bool touches = box_distance2(centre, vox.origin, box_hi) <= r * r;
        if (!(coarse_enough && fine_enough && touches)) {
          flush();
          continue;
        }
        if (open && run_end == cl.first_index) {
          run_end += cl.index_count;
        } else {
          flush();
          run_start = cl.first_index;
          run_end = size_t(cl.first_index) + cl.index_count;
          open = true;
        }
      }
      // The last run has no following cluster to end it.
      flush();
    }
  } else if (mesh.parts.empty()) {
    emit(mesh.indices.data(), mesh.indices.size() / 3, 0);
  } else {
    for (const engine::MeshPart& part : mesh.parts) {
      // Added as size_t so that a large first and count cannot wrap round and pass the test.
      if (size_t(part.first) + part.count > mesh.indices.size()) continue;
      emit(mesh.indices.data() + part.first, part.count / 3, part.material);
    }
  }
}

struct RayHit {
  bool hit = false;
  uint32_t cascade = 0, voxel = 0;
  float t = 0;
};

// Exit distance of the ray from the box [lo, hi].
float box_exit(Vec3f o, Vec3f inv, Vec3f lo, Vec3f hi) {
  float t = kFloatMax;
  for (int i = 0; i < 3; ++i) {
    // A ray parallel to these two faces does not leave through them, and infinity times a zero
    // distance would give NaN.
    if (std::isinf(inv[i])) continue;
    const float a = (lo[i] - o[i]) * inv[i], b = (hi[i] - o[i]) * inv[i];
    // The larger of the two distances is the far face whichever way the ray points; the nearest
    // far face is where the ray leaves.
    t = std::min(t, std::max(a, b));
  }
  return t;
}

RayHit trace_voxels(const std::array<VoxelCascade, kGiCascades>& cascades, uint32_t first, Vec3f o, Vec3f d) {
  const Vec3f inv{1 / d[0], 1 / d[1], 1 / d[2]};
  // How far the cascades visited so far have covered the ray. A later cascade takes over from
  // there, so the same stretch is not searched twice.
  float walked = 0;
  for (uint32_t k = first; k < kGiCascades; ++k) {
    const VoxelCascade& vox = cascades[k];
    if (vox.size <= 0) continue;
    const Vec3f hi{vox.origin[0] + float(kVoxelX) * vox.size, vox.origin[1] + float(kVoxelY) * vox.size,
                   vox.origin[2] + float(kVoxelZ) * vox.size};
    float t0 = 0, t1 = kFloatMax;
    bool misses = false;
    for (int i = 0; i < 3; ++i) {
      if (std::isinf(inv[i])) {
        // A ray parallel to the faces can enter the box only if it starts between them.
        if (o[i] < vox.origin[i] || o[i] > hi[i]) misses = true;
        continue;
      }
      float a = (vox.origin[i] - o[i]) * inv[i], b = (hi[i] - o[i]) * inv[i];
      if (a > b) std::swap(a, b);
      t0 = std::max(t0, a);
      t1 = std::min(t1, b);
    }
    if (misses || t1 < t0) continue;
    // The start is taken before `walked` moves on to this cascade's exit; in the other order t
    // would reach t1 and the cascade would be skipped every time.
    float t = std::max(t0, walked);
    walked = std::max(walked, t1);
    if (!(t1 > t)) continue;
    const float eps = vox.size * 0.001f;
    const float brick = 4 * vox.size;
    while (t1 > t) {
      // The sample point is nudged past the face just reached, so that it falls in the next cell
      // and not on the border. The clamp below catches points that rounding puts outside the grid.
      const Vec3f p = gi_add(o, gi_scale(d, t + eps));
      std::array<uint32_t, 3> cell{};
      const std::array<uint32_t, 3> dims{kVoxelX, kVoxelY, kVoxelZ};
      for (int i = 0; i < 3; ++i) {
        const int32_t c = engine::saturating_floor_i32(double((p[i] - vox.origin[i]) / vox.size));
        cell[i] = uint32_t(std::clamp<int32_t>(c, 0, int32_t(dims[i]) - 1));
      }
      Vec3f lo, box_hi;
      // With nothing in the brick the ray goes straight to the brick's far side. The integer
      // division finds its first voxel: cell 6 gives 6 / 4 * 4 = 4, so the box spans voxels 4 to
      // 7.
      if (!vox.bricks[brick_index(cell[0], cell[1], cell[2])]) {
        for (int i = 0; i < 3; ++i) {
          lo[i] = vox.origin[i] + float(cell[i] / 4 * 4) * vox.size;
          box_hi[i] = lo[i] + brick;
        }
      } else {
        const uint32_t slot = vox.slots[voxel_index(cell[0], cell[1], cell[2])];
        // In the first cascade a voxel facing the same way as the ray is passed through, so a ray
        // leaving a surface is not stopped by that surface's own voxels. In later cascades every
        // filled voxel stops the ray. A zero normal gives a dot product of 0 and stops it in both.
        if (slot != kEmptySlot && (k != first || vec_dot(d, vox.voxels[slot].normal) <= 0)) return {true, k, slot, t};
        for (int i = 0; i < 3; ++i) {
          lo[i] = vox.origin[i] + float(cell[i]) * vox.size;
          box_hi[i] = lo[i] + vox.size;
        }
      }
      // The maximum keeps rounding from moving the ray backwards, and the added step carries it
      // into the next cell so that the loop advances.
      t = std::max(box_exit(o, inv, lo, box_hi), t) + eps;
    }
  }
  return {};
}

struct GiSky {
  Vec3f zenith, horizon, ground;
  float ambient = 0;
};

Vec3f sky_radiance(const GiSky& sky, Vec3f d) {
  // The blend to the ground colour starts at the horizon and is complete at d.y = -0.25. At -0.125
  // g is 0.5: half horizon, half ground at 0.6 of its strength.
  const float g = std::clamp(-4 * d[1], 0.0f, 1.0f);
  const float t = std::pow(std::max(d[1], 0.0f), 0.45f);
  Vec3f color{};
  for (int i = 0; i < 3; ++i) {
    const float s = sky.horizon[i] + (sky.zenith[i] - sky.horizon[i]) * t;
    color[i] = (s * (1 - g) + sky.ground[i] * 0.6f * g) * sky.ambient;
  }
  return color;
}

// Last pass's probe light at q along n, from the first cascade that holds q.
Vec3f probe_bounce(const std::array<ProbeCascade, kGiCascades>& cascades, Vec3f q_base, Vec3f n, float voxel_size) {
  for (const ProbeCascade& pc : cascades) {
    if (pc.origin[0] == kUnplaced) continue;
    const float s = pc.spacing;
    // The point is lifted off the surface by a voxel and a quarter of the probe spacing, so that
    // it reads the probes in front of the surface rather than those behind. The lift grows with
    // the spacing, so it is worked out per cascade.
    const Vec3f q = gi_add(q_base, gi_scale(n, voxel_size + 0.25f * s));
    const Vec3f local{q[0] / s - float(pc.origin[0]), q[1] / s - float(pc.origin[1]), q[2] / s - float(pc.origin[2])};
    if (!(local[0] >= 0 && local[1] >= 0 && local[2] >= 0 && local[0] <= kGiX - 1 && local[1] <= kGiY - 1 &&
          local[2] <= kGiZ - 1))
      continue;
    // A point exactly on the last probe would have no neighbour beyond it, so the base stops one
    // short and the fraction becomes 1, which gives that last probe the full weight.
    const std::array<uint32_t, 3> base{std::min(uint32_t(local[0]), kGiX - 2), std::min(uint32_t(local[1]), kGiY - 2),
                                       std::min(uint32_t(local[2]), kGiZ - 2)};
    const Vec3f f{local[0] - float(base[0]), local[1] - float(base[1]), local[2] - float(base[2])};
    Vec3f sum{};
    float weights = 0;
    for (uint32_t k = 0; k < 8; ++k) {
      const uint32_t ox = k & 1, oy = (k >> 1) & 1, oz = (k >> 2) & 1;
      const ProbeState& p = pc.probes[(base[0] + ox) + kGiX * ((base[1] + oy) + kGiY * (base[2] + oz))];
      // Probes not yet updated or judged to be inside geometry are left out, and the sum is
      // divided by the weights that remain. When hardly any weight is left, the next cascade is
      // tried.
      if (p.count == 0 || !p.outside) continue;
      const float w = (ox ? f[0] : 1 - f[0]) * (oy ? f[1] : 1 - f[1]) * (oz ? f[2] : 1 - f[2]);
      // The directional part can outweigh the mean on the side away from the light, so each
      // channel is held at 0.
      const Vec3f irr{std::max(p.mean[0] + vec_dot(p.red, n), 0.0f), std::max(p.mean[1] + vec_dot(p.green, n), 0.0f),
                      std::max(p.mean[2] + vec_dot(p.blue, n), 0.0f)};
      sum = gi_add(sum, gi_scale(irr, w));
      weights += w;
    }
    if (weights > 1e-4f) return gi_scale(sum, 1 / weights);
  }
  return {0, 0, 0};
}

Vec3f light_voxel(const GiState& state, const GiRequest& request, uint32_t k, const Voxel& v, Vec3f sun,
                  Vec3f sun_light) {
  const float size = state.voxels[k].size;
  const bool has_normal = v.normal != Vec3f{0, 0, 0};
  const Vec3f n = has_normal ? v.normal : Vec3f{0, 1, 0};
  Vec3f total{};
  // A voxel without a clear normal takes half the light from any direction, and uses straight up
  // for the probe lookup.
  const float ks = has_normal ? std::max(vec_dot(v.normal, sun), 0.0f) : 0.5f;
  if (ks > 0 && std::max({sun_light[0], sun_light[1], sun_light[2]}) > 0) {
    // The shadow ray starts three quarters of a voxel along the sun direction plus the normal, so
    // that it begins clear of its own voxel.
    const Vec3f from = gi_add(v.centre, gi_scale(gi_add(sun, v.normal), size * 0.75f));
    if (!trace_voxels(state.voxels, k, from, sun).hit) total = gi_scale(sun_light, ks);
  }
  // Local lights are added without a shadow ray, so here they also reach voxels behind walls.
  for (const FrameLight& l : request.lights) {
    const Vec3f d = gi_sub({l.position[0], l.position[1], l.position[2]}, v.centre);
    const float d2 = vec_dot(d, d);
    const float range = std::max(l.range, 0.01f);
    if (!(d2 < range * range)) continue;
    const float dist = std::max(std::sqrt(d2), 1e-4f);
    const Vec3f dir = gi_scale(d, 1 / dist);
    const float x = std::sqrt(d2) / range;
    // Fades the light smoothly to 0 at its range, where the test above cuts it off. At half the
    // range x is 0.5, the window 0.9375 and its square about 0.88. The + 1 in the divisor keeps
    // the light finite at distance 0.
    const float window = std::clamp(1 - x * x * x * x, 0.0f, 1.0f);
    float attenuation = window * window / (d2 + 1);
    if (l.kind == kLightSpot) {
      // NaN is handled first because clamp would pass it on. The outer angle is at least 0.01, so
      // the inner limit stays positive and below the outer angle, as clamp and the falloff need.
      const float outer = std::isnan(l.angle) ? 0.01f : std::clamp(l.angle, 0.01f, 1.55f);
      const float inner = std::isnan(l.inner_angle) ? 0.0f : std::clamp(l.inner_angle, 0.0f, outer - 0.005f);
      const Vec3f axis = normalized_or({l.direction[0], l.direction[1], l.direction[2]}, {0, 0, -1});
      const float s = std::clamp((vec_dot(gi_scale(dir, -1), axis) - std::cos(outer)) /
                                     std::max(std::cos(inner) - std::cos(outer), 1e-4f),
                                 0.0f, 1.0f);
      attenuation *= s * s * (3 - 2 * s);
    }
    const float cosine = has_normal ? std::max(vec_dot(v.normal, dir), 0.0f) : 0.5f;
    total = gi_add(total, gi_scale({l.color[0], l.color[1], l.color[2]},
                                   std::max(l.intensity, 0.0f) * attenuation * cosine));
  }
  total = gi_add(total, probe_bounce(state.probes, v.centre, n, size));
  return gi_add(v.emissive, gi_mul(v.albedo, total));
}

std::optional<ProbeState> update_probe(const GiState& state, const GiSky& sky, uint32_t k, uint32_t i,
                                       const std::array<Vec3f, kGiRays>& rays) {
  const ProbeCascade& pc = state.probes[k];
  const ProbeState& old = pc.probes[i];
  // Each pass updates every other probe, even numbers on even passes and odd numbers on odd ones.
  // A probe with count 0 has no light yet and is updated at once.
  if (old.count != 0 && (i & 1) != (state.pass & 1)) return std::nullopt;
  const float s = pc.spacing;
  // The index holds x in its low 5 bits, y in the next 4 and z above: probe 1000 is x 8, y 15, z
  // 1. This has to match the order in which probe_bounce() and place_probe_cascade() index the
  // probes.
  const Vec3f at{(float(pc.origin[0]) + float(i & 31)) * s, (float(pc.origin[1]) + float((i >> 5) & 15)) * s,
                 (float(pc.origin[2]) + float(i >> 9)) * s};
  Vec3f mean{}, red{}, green{}, blue{};
  uint32_t back = 0;
  for (const Vec3f& d : rays) {
    Vec3f radiance{};
    const RayHit hit = trace_voxels(state.voxels, k, at, d);
    if (hit.hit) {
      const Voxel& v = state.voxels[hit.cascade].voxels[hit.voxel];
      // A ray that meets the back of a surface brings no light but is counted: at 16 or more the
      // probe is taken to be inside geometry and is no longer used for bounces.
      if (vec_dot(d, v.normal) > 0.2f) {
        ++back;
      } else {
        radiance = v.light;
      }
    } else {
      radiance = sky_radiance(sky, d);
    }
    mean = gi_add(mean, gi_scale(radiance, 1.0f / kGiRays));
    red = gi_add(red, gi_scale(d, radiance[0] / 32));
    green = gi_add(green, gi_scale(d, radiance[1] / 32));
    blue = gi_add(blue, gi_scale(d, radiance[2] / 32));
  }
  ProbeState next{mean, red, green, blue, 1, back < 16};
  // New values are eased in at 0.4 against the old 0.6, which damps the noise of the changing
  // rays. When the probe moves in or out of geometry the old light no longer applies, so it starts
  // again with count 1.
  if (old.count != 0 && old.outside == next.outside) {
    const auto blend = [](Vec3f n, Vec3f o) { return gi_add(gi_scale(n, 0.4f), gi_scale(o, 0.6f)); };
    next.mean = blend(next.mean, old.mean);
    next.red = blend(next.red, old.red);
    next.green = blend(next.green, old.green);
    next.blue = blend(next.blue, old.blue);
    // The count stops at its maximum, because wrapping to 0 would mark the probe as not yet
    // updated.
    next.count = old.count == UINT32_MAX ? UINT32_MAX : old.count + 1;
  }
  return next;
}

}  // namespace

GiState::GiState() {
  for (size_t c = 0; c < kGiCascades; ++c) probes[c].spacing = kGiSpacing[c];
}

void place_probe_cascade(ProbeCascade& cascade, float spacing, Vec3f camera) {
  // Puts the camera near the middle of the grid, in whole probe steps so that probes keep their
  // world positions as it moves. With spacing 2 and camera x = 5 the first probe is floor(2.5) -
  // 16 = -14, at x = -28.
  const std::array<int32_t, 3> origin{engine::saturating_floor_i32(double(camera[0] / spacing)) - 16, engine::saturating_floor_i32(double(camera[1] / spacing)) - 8,
                                      engine::saturating_floor_i32(double(camera[2] / spacing)) - 16};
  cascade.spacing = spacing;
  if (origin == cascade.origin) return;
  std::vector<ProbeState> moved(kGiProbes);
  if (cascade.origin[0] != kUnplaced) {
    // Taken in 64 bits, since the difference of two saturated origins can exceed 32.
    const int64_t dx = int64_t(origin[0]) - cascade.origin[0], dy = int64_t(origin[1]) - cascade.origin[1],
                  dz = int64_t(origin[2]) - cascade.origin[2];
    for (int64_t z = 0; z < kGiZ; ++z) {
      for (int64_t y = 0; y < kGiY; ++y) {
        for (int64_t x = 0; x < kGiX; ++x) {
          // When the camera moves one step along x, dx is 1 and each probe takes the state of its
          // right-hand neighbour, which stood at the same world position. The last column has no
          // old probe and keeps a default state.
          const int64_t ox = x + dx, oy = y + dy, oz = z + dz;
          if (ox < 0 || oy < 0 || oz < 0 || ox >= kGiX || oy >= kGiY || oz >= kGiZ) continue;
          moved[size_t(x + kGiX * (y + kGiY * z))] = cascade.probes[size_t(ox + kGiX * (oy + kGiY * oz))];
        }
      }
    }
  }
  cascade.probes = std::move(moved);
  cascade.origin = origin;
}

std::array<Vec3f, kGiRays> gi_ray_directions(uint32_t pass) {
  // The pass number is scrambled into three angles, so each pass turns the same set of rays
  // differently and the blended probes see more directions over time. Pass 0 gives angles of 0,
  // and so no turn.
  const uint32_t h = pass * 0x9E3779B9u;
  const float pi = 3.14159265358979f;
  const float a = float((h >> 16) & 255) / 255 * pi, b = float((h >> 24) & 255) / 255 * pi,
              c = float(h & 65535) / 65535 * pi;
  const float ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b), cc = std::cos(c),
              sc = std::sin(c);
  const Vec3f q{sa * cb * cc + ca * sb * sc, ca * cb * sc - sa * sb * cc, ca * sb * cc - sa * cb * sc};
  const float w = ca * cb * cc + sa * sb * sc;
  std::array<Vec3f, kGiRays> rays{};
  for (uint32_t i = 0; i < kGiRays; ++i) {
    // Even steps in height cut the sphere into bands of equal area, and a fixed turn from ray to
    // ray spreads them around the axis, so all rays can carry the same weight.
    const float u = 1 - 2 * (float(i) + 0.5f) / kGiRays;
    const float r = std::sqrt(std::max(0.0f, 1 - u * u));
    const float phi = float(i) * 2.3999631f;
    const Vec3f d{r * std::cos(phi), u, r * std::sin(phi)};
    // Rotates d by the unit quaternion (q, w).
    rays[i] = gi_add(gi_add(gi_scale(d, w * w - vec_dot(q, q)), gi_scale(q, 2 * vec_dot(q, d))),
                     gi_scale(vec_cross(q, d), 2 * w));
  }
  return rays;
}

GiResult compute_gi_probes(GiState& state, const GiRequest& request, WorkerPool* pool) {
  const auto start = std::chrono::steady_clock::now();
  // The probes are placed first, since the voxel boxes below are laid out from their origins.
  for (size_t c = 0; c < kGiCascades; ++c) place_probe_cascade(state.probes[c], kGiSpacing[c], request.camera_position);

  for (size_t c = 0; c < kGiCascades; ++c) {
    VoxelCascade& vox = state.voxels[c];
    const float s = state.probes[c].spacing;
    // The box begins half a probe step before the first probe, with four voxels to a step. At
    // spacing 2 the voxels are 0.5 wide and the box starts 1 before the probe, which thus stands
    // on a voxel corner.
    vox.origin = {float(state.probes[c].origin[0]) * s - s / 2, float(state.probes[c].origin[1]) * s - s / 2,
                  float(state.probes[c].origin[2]) * s - s / 2};
    vox.size = s / 4;
    vox.slots.assign(size_t(kVoxelX) * kVoxelY * kVoxelZ, kEmptySlot);
    vox.bricks.assign(size_t(kVoxelX / 4) * (kVoxelY / 4) * (kVoxelZ / 4), 0);
    vox.voxels.clear();
  }

  std::vector<WorkItem> work;
  for (uint32_t c = 0; c < kGiCascades; ++c) {
    for (uint32_t n = 0; n < request.batches.size(); ++n) {
      const MeshDraw& b = request.batches[n];
      // Counted in 64 bits so that a range ending past 32 bits does not wrap to the front. Numbers
      // beyond the instances are dropped when the item is voxelised.
      for (uint64_t i = b.first_instance; i < uint64_t(b.first_instance) + b.instance_count; ++i)
        work.push_back({c, n, static_cast<uint32_t>(std::min<uint64_t>(i, UINT32_MAX))});
    }
  }
  // Each item's samples in a list of its own, merged in work order: the
  // result is the same on any number of threads.
  std::vector<std::vector<GiVoxelSample>>& samples = state.samples;
  samples.resize(work.size());
  // Clearing keeps each list's storage for the next pass.
  for (std::vector<GiVoxelSample>& list : samples) list.clear();
  // Voxelising reads the material list without a null test, so without materials the grid stays
  // empty and the probes see just the sky.
  if (request.materials) {
    gi_for(pool, work.size(), 4, [&](size_t w) {
      voxelize_instance(request, state.voxels[work[w].cascade], work[w], samples[w]);
    });
  }
  struct Accumulator {
    Vec3f albedo{}, emissive{}, normal{};
    uint32_t count = 0, voxel = 0;
  };
  std::array<std::vector<Accumulator>, kGiCascades> accumulators;
  for (size_t w = 0; w < work.size(); ++w) {
    VoxelCascade& vox = state.voxels[work[w].cascade];
    auto& acc = accumulators[work[w].cascade];
    for (const GiVoxelSample& s : samples[w]) {
      uint32_t& slot = vox.slots[s.voxel];
      // The first sample in a voxel gives it the next slot. The accumulators are later turned into
      // voxels in this same order, so the slot is also the voxel's place in `voxels`.
      if (slot == kEmptySlot) {
        slot = static_cast<uint32_t>(acc.size());
        acc.push_back({{}, {}, {}, 0, s.voxel});
      }
      Accumulator& a = acc[slot];
      a.albedo = gi_add(a.albedo, s.albedo);
      a.emissive = gi_add(a.emissive, s.emissive);
      a.normal = gi_add(a.normal, s.normal);
      a.count += 1;
    }
  }
  uint32_t voxel_count = 0;
  for (size_t c = 0; c < kGiCascades; ++c) {
    VoxelCascade& vox = state.voxels[c];
    for (const Accumulator& a : accumulators[c]) {
      const float inv = 1.0f / float(a.count);
      const Vec3f mean_normal = gi_scale(a.normal, inv);
      const float len = vec_length(mean_normal);
      const uint32_t x = a.voxel % kVoxelX, y = (a.voxel / kVoxelX) % kVoxelY, z = a.voxel / (kVoxelX * kVoxelY);
      Voxel v;
      v.albedo = gi_scale(a.albedo, inv);
      v.emissive = gi_scale(a.emissive, inv);
      // Opposed normals cancel out: a thin wall with both faces in one voxel averages to about 0.
      // Below 0.3 the direction means little, so it is stored as zero, which the lighting treats
      // as having no normal.
      v.normal = len < 0.3f ? Vec3f{0, 0, 0} : gi_scale(mean_normal, 1 / len);
      v.centre = {vox.origin[0] + (float(x) + 0.5f) * vox.size, vox.origin[1] + (float(y) + 0.5f) * vox.size,
                  vox.origin[2] + (float(z) + 0.5f) * vox.size};
      vox.voxels.push_back(v);
      // Without this mark trace_voxels() would jump over the brick and miss the voxel.
      vox.bricks[brick_index(x, y, z)] = 1;
    }
    voxel_count += static_cast<uint32_t>(vox.voxels.size());
  }

  const engine::Environment& e = request.lighting;
  const Vec3f sun = normalized_or(gi_v3(e.light_direction), {0, 1, 0});
  const Vec3f sun_light = gi_scale(gi_v3(e.light_color), std::max(e.light_intensity, 0.0f));
  // Lighting starts once the voxels of all cascades are built, because shadow rays carry on into
  // later cascades.
  for (uint32_t k = 0; k < kGiCascades; ++k) {
    std::vector<Vec3f> lit(state.voxels[k].voxels.size());
    gi_for(pool, lit.size(), 256,
           [&](size_t v) { lit[v] = light_voxel(state, request, k, state.voxels[k].voxels[v], sun, sun_light); });
    // Stored after the loop, so that the workers just read the state while they run.
    for (size_t v = 0; v < lit.size(); ++v) state.voxels[k].voxels[v].light = lit[v];
  }

  const auto rays = gi_ray_directions(state.pass);
  const GiSky sky{gi_v3(e.sky_top), gi_v3(e.sky_horizon), gi_v3(e.ground), e.ambient};
  for (uint32_t k = 0; k < kGiCascades; ++k) {
    std::vector<std::optional<ProbeState>> updated(kGiProbes);
    gi_for(pool, kGiProbes, 64, [&](size_t i) { updated[i] = update_probe(state, sky, k, uint32_t(i), rays); });
    for (size_t i = 0; i < kGiProbes; ++i) {
      // Probes that were not due in this pass keep their old state.
      if (updated[i]) state.probes[k].probes[i] = *updated[i];
    }
  }
  // Switches to the other half of the probes and to a new turn of the rays for the next call.
  state.pass += 1;

  GiResult result;
  result.probes.reserve(size_t(kGiProbes) * kGiCascades);
  for (size_t c = 0; c < kGiCascades; ++c) {
    const ProbeCascade& pc = state.probes[c];
    result.cascades[c] = {float(pc.origin[0]) * pc.spacing, float(pc.origin[1]) * pc.spacing,
                          float(pc.origin[2]) * pc.spacing, pc.spacing};
    for (const ProbeState& p : pc.probes) {
      // The fourth value tells a reader of the result whether the probe can be used; it is 0 for
      // probes inside geometry or without light yet.
      const float lit = p.count != 0 && p.outside ? 1.0f : 0.0f;
      result.probes.push_back({{p.mean[0], p.mean[1], p.mean[2], lit},
                               {p.red[0], p.red[1], p.red[2], 0},
                               {p.green[0], p.green[1], p.green[2], 0},
                               {p.blue[0], p.blue[1], p.blue[2], 0}});
      result.lit_probes += lit > 0 ? 1 : 0;
    }
  }
  result.voxel_count = voxel_count;
  result.millis = std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() - start).count();
  result.pass = state.pass;
  result.threads = pool ? static_cast<uint32_t>(pool->threads()) : 1;
  return result;
}

}  // namespace hv::render

// The per-frame cut: a cluster is drawn exactly when its own level is fine
// enough at its distance and the next coarser level is not. Both tests use
// the spheres of whole groups, so a group and what replaces it switch at the
// same distance.

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "platform/threads/pool.h"
#include "render/cluster/cluster_lod.h"

namespace hv::render {
namespace {

using Vec3f = std::array<float, 3>;

float length3(float x, float y, float z) { return std::sqrt(x * x + y * y + z * z); }

// Where the tests run: in world space through the model matrix, or, for a
// rotation with uniform scale, in the mesh's own space with the camera and
// planes brought there once.
struct CutSpace {
  bool local = false;
  const Mat4f* model = nullptr;
  float scale = 1;                 // s, the largest column length
  Vec3f camera{};                  // the camera, in the space the centres are taken in
  std::array<std::array<float, 4>, 5> planes{};
};

Vec3f transform_point(const Mat4f& m, const Vec3f& p) {
  return {m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12], m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13],
          m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14]};
}

CutSpace cut_space(const Mat4f& m, const CutView& view) {
  CutSpace space;
  space.model = &m;
  const float l0 = m[0] * m[0] + m[1] * m[1] + m[2] * m[2];
  const float l1 = m[4] * m[4] + m[5] * m[5] + m[6] * m[6];
  const float l2 = m[8] * m[8] + m[9] * m[9] + m[10] * m[10];
  space.scale = std::sqrt(std::max({l0, l1, l2}));
  space.camera = view.camera_position;
  space.planes = view.planes;
  const float tolerance = 1e-4f * l0;
  auto dot_columns = [&](int a, int b) { return m[a * 4] * m[b * 4] + m[a * 4 + 1] * m[b * 4 + 1] + m[a * 4 + 2] * m[b * 4 + 2]; };
  const bool uniform = l0 > 0 && std::abs(l1 - l0) <= tolerance && std::abs(l2 - l0) <= tolerance &&
                       std::abs(dot_columns(0, 1)) <= tolerance && std::abs(dot_columns(0, 2)) <= tolerance &&
                       std::abs(dot_columns(1, 2)) <= tolerance && m[3] == 0 && m[7] == 0 && m[11] == 0 && m[15] == 1;
  if (!uniform) return space;
  space.local = true;
  // M = s R + t: the camera's mesh-space point is R^T (c - t) / s, and a
  // plane (n, w) becomes (s R^T n, n . t + w).
  const float s = space.scale;
  const Vec3f d{view.camera_position[0] - m[12], view.camera_position[1] - m[13], view.camera_position[2] - m[14]};
  for (int c = 0; c < 3; ++c) space.camera[c] = (m[c * 4] * d[0] + m[c * 4 + 1] * d[1] + m[c * 4 + 2] * d[2]) / (s * s);
  for (size_t i = 0; i < 5; ++i) {
    const auto& p = view.planes[i];
    for (int c = 0; c < 3; ++c) space.planes[i][c] = m[c * 4] * p[0] + m[c * 4 + 1] * p[1] + m[c * 4 + 2] * p[2];
    space.planes[i][3] = p[0] * m[12] + p[1] * m[13] + p[2] * m[14] + p[3];
  }
  return space;
}

// Distance from the camera to the sphere's surface, in world units.
float sphere_distance(const CutSpace& space, const ClusterBounds& b) {
  if (space.local) {
    const float d = length3(b.center[0] - space.camera[0], b.center[1] - space.camera[1], b.center[2] - space.camera[2]);
    return (d - b.radius) * space.scale;
  }
  const Vec3f c = transform_point(*space.model, b.center);
  return length3(c[0] - space.camera[0], c[1] - space.camera[1], c[2] - space.camera[2]) - b.radius * space.scale;
}

bool inside_view(const CutSpace& space, const ClusterBounds& b) {
  const Vec3f c = space.local ? b.center : transform_point(*space.model, b.center);
  const float radius = b.radius * space.scale;
  for (const auto& p : space.planes)
    if (p[0] * c[0] + p[1] * c[1] + p[2] * c[2] + p[3] < -radius) return false;
  return true;
}

bool selected(const CutSpace& space, const CutView& view, const Cluster& c) {
  const float k = space.scale * view.lod_scale;
  const float parent = c.parent_bounds.error;
  if (!(parent > 0)) return false;
  if (parent != FLT_MAX && !(parent * k > std::max(sphere_distance(space, c.parent_bounds), view.near))) return false;
  const float own = c.own_bounds.error;
  if (own > 0 && (own == FLT_MAX || !(own * k <= std::max(sphere_distance(space, c.own_bounds), view.near))))
    return false;
  return !view.frustum || inside_view(space, c.bounds);
}

void cut_instance(const GpuInstance& instance, uint32_t draw_instance, const ClusterLod& lod, const CutView& view,
                  std::vector<std::vector<IndirectDraw>>& lists) {
  const CutSpace space = cut_space(instance.model, view);
  for (size_t p = 0; p < lists.size(); ++p) {
    const ClusterPart& part = lod.parts[p];
    std::vector<IndirectDraw>& out = lists[p];
    bool open = false;
    IndirectDraw run;
    for (uint32_t i = part.first_cluster; i < part.end_cluster; ++i) {
      const Cluster& c = lod.clusters[i];
      if (!selected(space, view, c)) continue;
      if (open && c.first_index == run.first_index + run.index_count) {
        run.index_count += c.index_count;
        continue;
      }
      if (open) out.push_back(run);
      run = IndirectDraw{c.index_count, 1, c.first_index, 0, draw_instance};
      open = true;
    }
    if (open) out.push_back(run);
  }
}

}  // namespace

std::vector<std::vector<IndirectDraw>> cut_cluster_lods(SlotInstances drawn, size_t first,
                                                        size_t end, const ClusterLod& lod, const CutView& view,
                                                        uint32_t first_instance_offset, WorkerPool* pool) {
  const size_t parts = lod.parts.size();
  std::vector<std::vector<IndirectDraw>> lists(parts);
  if (end <= first) return lists;
  auto cut_range = [&](size_t begin, size_t stop, std::vector<std::vector<IndirectDraw>>& into) {
    for (size_t i = begin; i < stop; ++i)
      cut_instance(drawn[i], static_cast<uint32_t>(i) + first_instance_offset, lod, view, into);
  };
  if (!pool || end - first == 1) {
    cut_range(first, end, lists);
    return lists;
  }
  // One piece per instance at most; each piece fills its own lists, joined
  // afterwards in instance order.
  const size_t count = end - first;
  const size_t pieces = std::min<size_t>(count, static_cast<size_t>(pool->threads()) * 4);
  std::vector<std::vector<std::vector<IndirectDraw>>> piece_lists(pieces, std::vector<std::vector<IndirectDraw>>(parts));
  pool->parallel_for(pieces, 1, [&](size_t begin, size_t stop) {
    for (size_t piece = begin; piece < stop; ++piece)
      cut_range(first + count * piece / pieces, first + count * (piece + 1) / pieces, piece_lists[piece]);
  });
  for (auto& piece : piece_lists)
    for (size_t p = 0; p < parts; ++p) lists[p].insert(lists[p].end(), piece[p].begin(), piece[p].end());
  return lists;
}

}  // namespace hv::render

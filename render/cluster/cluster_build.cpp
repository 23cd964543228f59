// The cluster hierarchy. Level 0 cuts each part into meshlets; then, level
// by level, neighbouring clusters are grouped sixteen at a time, each group
// is simplified to half its triangles with its border locked (the border is
// what it shares with other groups, so neighbours still meet), and the
// result is cut into the next level's clusters. A group that keeps more than
// 85 % of its triangles is final. Errors and spheres only grow upward, so a
// group is coarse enough at a distance only when every group it was made
// from is too: that keeps every cut closed.

#include <meshoptimizer.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

#include "platform/threads/pool.h"
#include "render/cluster/cluster_lod.h"

namespace hv::render {
namespace {

constexpr size_t kClusterMaxVertices = 128;
constexpr size_t kClusterMaxTriangles = 128;
constexpr size_t kGroupClusters = 16;
constexpr double kStuckShare = 0.85;
constexpr size_t kMaxClustersPerPoint = 32;

struct Sphere {
  std::array<float, 3> center{};
  float radius = 0;
};

// The smallest sphere around both, or the larger when it holds the other.
Sphere merge_spheres(const Sphere& a, const Sphere& b) {
  const double dx = b.center[0] - a.center[0], dy = b.center[1] - a.center[1], dz = b.center[2] - a.center[2];
  const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (d + b.radius <= a.radius) return a;
  if (d + a.radius <= b.radius) return b;
  const double r = (d + a.radius + b.radius) * 0.5;
  const double t = (r - a.radius) / d;
  Sphere out;
  out.center = {static_cast<float>(a.center[0] + dx * t), static_cast<float>(a.center[1] + dy * t),
                static_cast<float>(a.center[2] + dz * t)};
  // Rounded up a little so that float centres never leave a child outside.
  out.radius = static_cast<float>(r * (1 + 1e-6));
  return out;
}

// A cluster waiting for its group: its triangles and the group it came from.
struct PendingCluster {
  std::vector<uint32_t> indices;
  Sphere sphere;  // around its own triangles
  ClusterBounds own;
};

class HierarchyBuilder {
 public:
  explicit HierarchyBuilder(const engine::Mesh& mesh)
      : mesh_(mesh), positions_(mesh.vertices.size() * 3), local_of_(mesh.vertices.size(), kNone) {
    for (size_t i = 0; i < mesh.vertices.size(); ++i) {
      positions_[i * 3] = mesh.vertices[i].position.x;
      positions_[i * 3 + 1] = mesh.vertices[i].position.y;
      positions_[i * 3 + 2] = mesh.vertices[i].position.z;
    }
    weld_positions();
  }

  void add_part(const engine::MeshPart& part, ClusterLod& lod) {
    const uint32_t first_cluster = static_cast<uint32_t>(lod.clusters.size());
    std::vector<PendingCluster> pending =
        make_clusters(std::span(mesh_.indices).subspan(part.first, part.count), ClusterBounds{});
    for (uint32_t level = 0; !pending.empty(); ++level) {
      if (pending.size() == 1) {
        // Nothing left to group with: the last level.
        emit(pending[0], ClusterBounds{pending[0].sphere.center, pending[0].sphere.radius, FLT_MAX}, lod);
        lod.levels = std::max(lod.levels, level + 1);
        break;
      }
      std::vector<PendingCluster> next;
      for (const std::vector<uint32_t>& group : group_neighbours(pending)) {
        simplify_group(pending, group, lod, next);
        lod.levels = std::max(lod.levels, level + 1);
      }
      pending = std::move(next);
    }
    lod.parts.push_back({first_cluster, static_cast<uint32_t>(lod.clusters.size()), part.material});
  }

 private:
  static constexpr uint32_t kNone = UINT32_MAX;

  // One number per distinct position, so that clusters meeting at a seam of
  // split vertices still count as neighbours.
  void weld_positions() {
    welded_.resize(mesh_.vertices.size());
    meshopt_generateVertexRemap(welded_.data(), nullptr, mesh_.vertices.size(), positions_.data(),
                                mesh_.vertices.size(), sizeof(float) * 3);
  }

  Sphere sphere_of(std::span<const uint32_t> indices) const {
    const meshopt_Bounds b = meshopt_computeClusterBounds(indices.data(), indices.size(), positions_.data(),
                                                          mesh_.vertices.size(), sizeof(float) * 3);
    return Sphere{{b.center[0], b.center[1], b.center[2]}, b.radius};
  }

  // Meshlets of at most 128 vertices and 128 triangles, each one run of
  // mesh indices.
  std::vector<PendingCluster> make_clusters(std::span<const uint32_t> indices, const ClusterBounds& own) {
    // Meshlets are built over a compact vertex list of just these indices.
    std::vector<uint32_t> globals;
    std::vector<uint32_t> local(indices.size());
    for (size_t i = 0; i < indices.size(); ++i) {
      uint32_t& slot = local_of_[indices[i]];
      if (slot == kNone) {
        slot = static_cast<uint32_t>(globals.size());
        globals.push_back(indices[i]);
      }
      local[i] = slot;
    }
    std::vector<float> local_positions(globals.size() * 3);
    for (size_t i = 0; i < globals.size(); ++i) {
      std::copy_n(&positions_[size_t{globals[i]} * 3], 3, &local_positions[i * 3]);
      local_of_[globals[i]] = kNone;
    }
    const size_t bound = meshopt_buildMeshletsBound(local.size(), kClusterMaxVertices, kClusterMaxTriangles);
    std::vector<meshopt_Meshlet> meshlets(bound);
    std::vector<uint32_t> meshlet_vertices(bound * kClusterMaxVertices);
    std::vector<uint8_t> meshlet_triangles(bound * kClusterMaxTriangles * 3);
    const size_t count = meshopt_buildMeshlets(meshlets.data(), meshlet_vertices.data(), meshlet_triangles.data(),
                                               local.data(), local.size(), local_positions.data(), globals.size(),
                                               sizeof(float) * 3, kClusterMaxVertices, kClusterMaxTriangles, 0.0f);
    std::vector<PendingCluster> out(count);
    for (size_t m = 0; m < count; ++m) {
      const meshopt_Meshlet& meshlet = meshlets[m];
      PendingCluster& c = out[m];
      c.indices.resize(size_t{meshlet.triangle_count} * 3);
      for (size_t k = 0; k < c.indices.size(); ++k)
        c.indices[k] = globals[meshlet_vertices[meshlet.vertex_offset + meshlet_triangles[meshlet.triangle_offset + k]]];
      c.sphere = sphere_of(c.indices);
      c.own = own;
    }
    return out;
  }

  // Groups of up to sixteen clusters, each grown from a seed by taking the
  // unplaced neighbour that shares the most positions with the group.
  std::vector<std::vector<uint32_t>> group_neighbours(const std::vector<PendingCluster>& pending) const {
    const uint32_t n = static_cast<uint32_t>(pending.size());
    // (welded position, cluster) pairs, sorted, give each position's clusters.
    std::vector<std::pair<uint32_t, uint32_t>> uses;
    for (uint32_t c = 0; c < n; ++c)
      for (uint32_t v : pending[c].indices) uses.emplace_back(welded_[v], c);
    std::sort(uses.begin(), uses.end());
    uses.erase(std::unique(uses.begin(), uses.end()), uses.end());
    std::vector<std::pair<uint32_t, uint32_t>> links;  // (cluster, neighbour), once per shared position
    for (size_t i = 0; i < uses.size();) {
      size_t j = i;
      while (j < uses.size() && uses[j].first == uses[i].first) ++j;
      // A point that very many clusters meet at (a fan's hub, collapsed
      // geometry) says little about which of them are neighbours and would
      // cost the square of their number.
      if (j - i <= kMaxClustersPerPoint)
        for (size_t a = i; a < j; ++a)
          for (size_t b = i; b < j; ++b)
            if (a != b) links.emplace_back(uses[a].second, uses[b].second);
      i = j;
    }
    std::sort(links.begin(), links.end());
    // Per cluster its neighbours with the number of shared positions.
    std::vector<std::vector<std::pair<uint32_t, uint32_t>>> neighbours(n);
    for (size_t i = 0; i < links.size();) {
      size_t j = i;
      while (j < links.size() && links[j] == links[i]) ++j;
      neighbours[links[i].first].emplace_back(links[i].second, static_cast<uint32_t>(j - i));
      i = j;
    }

    std::vector<std::vector<uint32_t>> groups;
    std::vector<bool> placed(n, false);
    std::vector<uint32_t> weight(n, 0);
    std::vector<uint32_t> frontier;
    for (uint32_t seed = 0; seed < n; ++seed) {
      if (placed[seed]) continue;
      std::vector<uint32_t> group;
      frontier.clear();
      uint32_t take = seed;
      while (true) {
        placed[take] = true;
        group.push_back(take);
        for (auto [other, shared] : neighbours[take]) {
          if (placed[other]) continue;
          if (weight[other] == 0) frontier.push_back(other);
          weight[other] += shared;
        }
        if (group.size() == kGroupClusters) break;
        uint32_t best = kNone, best_weight = 0;
        for (uint32_t f : frontier)
          if (!placed[f] && weight[f] > best_weight) best = f, best_weight = weight[f];
        if (best == kNone) break;
        take = best;
      }
      for (uint32_t f : frontier) weight[f] = 0;
      groups.push_back(std::move(group));
    }
    return groups;
  }

  void simplify_group(const std::vector<PendingCluster>& pending, const std::vector<uint32_t>& group, ClusterLod& lod,
                      std::vector<PendingCluster>& next) {
    Sphere sphere = pending[group[0]].sphere;
    float children_error = 0;
    std::vector<uint32_t> merged;
    for (uint32_t c : group) {
      const PendingCluster& p = pending[c];
      sphere = merge_spheres(sphere, p.sphere);
      if (p.own.radius > 0) sphere = merge_spheres(sphere, Sphere{p.own.center, p.own.radius});
      children_error = std::max(children_error, p.own.error);
      merged.insert(merged.end(), p.indices.begin(), p.indices.end());
    }

    // The group's own compact vertex list, so the simplifier's work is the
    // size of the group rather than of the mesh.
    std::vector<uint32_t> globals;
    std::vector<uint32_t> local(merged.size());
    for (size_t i = 0; i < merged.size(); ++i) {
      uint32_t& slot = local_of_[merged[i]];
      if (slot == kNone) {
        slot = static_cast<uint32_t>(globals.size());
        globals.push_back(merged[i]);
      }
      local[i] = slot;
    }
    std::vector<float> local_positions(globals.size() * 3);
    for (size_t i = 0; i < globals.size(); ++i) {
      std::copy_n(&positions_[size_t{globals[i]} * 3], 3, &local_positions[i * 3]);
      local_of_[globals[i]] = kNone;
    }
    const size_t target = merged.size() / 6 * 3;
    std::vector<uint32_t> simplified(merged.size());
    float relative_error = 0;
    const size_t kept = meshopt_simplify(simplified.data(), local.data(), local.size(), local_positions.data(),
                                         globals.size(), sizeof(float) * 3, target, FLT_MAX,
                                         meshopt_SimplifyLockBorder, &relative_error);
    simplified.resize(kept);
    const float error = std::max(
        children_error,
        relative_error * meshopt_simplifyScale(local_positions.data(), globals.size(), sizeof(float) * 3));

    if (kept == 0 || static_cast<double>(kept) > kStuckShare * static_cast<double>(merged.size())) {
      for (uint32_t c : group) emit(pending[c], ClusterBounds{sphere.center, sphere.radius, FLT_MAX}, lod);
      return;
    }
    const ClusterBounds bounds{sphere.center, sphere.radius, error};
    for (uint32_t c : group) emit(pending[c], bounds, lod);
    for (uint32_t& i : simplified) i = globals[i];
    for (PendingCluster& c : make_clusters(simplified, bounds)) next.push_back(std::move(c));
  }

  static void emit(const PendingCluster& c, const ClusterBounds& parent, ClusterLod& lod) {
    Cluster out;
    out.first_index = static_cast<uint32_t>(lod.indices.size());
    out.index_count = static_cast<uint32_t>(c.indices.size());
    out.bounds = ClusterBounds{c.sphere.center, c.sphere.radius, c.own.error};
    out.parent_bounds = parent;
    out.own_bounds = c.own;
    lod.clusters.push_back(out);
    lod.indices.insert(lod.indices.end(), c.indices.begin(), c.indices.end());
  }

  const engine::Mesh& mesh_;
  std::vector<float> positions_;
  std::vector<uint32_t> local_of_;  // kNone outside the list being compacted
  std::vector<uint32_t> welded_;
};

}  // namespace

std::shared_ptr<const ClusterLod> make_cluster_lod(const engine::Mesh& mesh) {
  if (mesh.indices.size() / 3 < kClusterLodMinTriangles || !mesh.validate()) return nullptr;
  auto lod = std::make_shared<ClusterLod>();
  HierarchyBuilder builder(mesh);
  const std::vector<engine::MeshPart> whole{{0, static_cast<uint32_t>(mesh.indices.size()), 0}};
  for (const engine::MeshPart& part : mesh.parts.empty() ? whole : mesh.parts)
    if (part.count > 0) builder.add_part(part, *lod);
  return lod;
}

void build_cluster_lods(ClusterLodJob job) {
  ClusterLodResult result{make_cluster_lod(job.mesh), job.upload_id, job.mesh_id};
  (void)job.results->send(std::move(result));
}

void start_cluster_lod_build(ClusterLodJob job) {
  spawn_background([job = std::make_shared<ClusterLodJob>(std::move(job))] { build_cluster_lods(std::move(*job)); });
}

}  // namespace hv::render

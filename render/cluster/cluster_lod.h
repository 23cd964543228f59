#pragma once
// Triangle clusters at several levels of detail for large meshes: built once
// per uploaded mesh on a background worker, then cut every frame per
// instance into the clusters fine enough for their distance, as indexed
// indirect draws. Neighbouring clusters are simplified together with their
// shared border held in place, so any cut is closed wherever the mesh is.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/mesh/mesh.h"
#include "platform/threads/channel.h"
#include "render/records/scene_records.h"

namespace hv {
class WorkerPool;
}

namespace hv::render {

// Meshes of fewer triangles draw whole.
inline constexpr uint32_t kClusterLodMinTriangles = 4096;

struct ClusterBounds {
  std::array<float, 3> center{};
  float radius = 0;
  float error = 0;
};

struct Cluster {
  uint32_t first_index = 0;  // into ClusterLod::indices
  uint32_t index_count = 0;
  ClusterBounds bounds;         // the cluster's own sphere, for view culling
  ClusterBounds parent_bounds;  // the group it was simplified in; error f32 max when nothing replaces it
  ClusterBounds own_bounds;     // the finer group it was made from; all zero when made from the mesh itself
};
static_assert(sizeof(Cluster) == 68);

// The clusters made from one mesh part.
struct ClusterPart {
  uint32_t first_cluster = 0;
  uint32_t end_cluster = 0;
  uint32_t material = 0;
  bool operator==(const ClusterPart&) const = default;
};

struct ClusterLod {
  std::vector<uint32_t> indices;  // each cluster's run contiguous; into the mesh's own vertices
  std::vector<Cluster> clusters;
  std::vector<ClusterPart> parts;  // in the mesh's part order, empty parts left out
  uint32_t levels = 0;             // deepest group level + 1
};

struct ClusterLodResult {
  std::shared_ptr<const ClusterLod> lod;  // none: the mesh draws whole
  uint64_t upload_id = 0;
  uint32_t mesh = 0;
};

struct ClusterLodJob {
  engine::Mesh mesh;  // the build's own copy
  uint32_t mesh_id = 0;
  uint64_t upload_id = 0;
  std::shared_ptr<Channel<ClusterLodResult>> results;
};

// The hierarchy of a mesh of kClusterLodMinTriangles or more that passes
// Mesh::validate; none otherwise.
std::shared_ptr<const ClusterLod> make_cluster_lod(const engine::Mesh& mesh);

// Builds and sends exactly one result; a result nobody receives any more is
// dropped.
void build_cluster_lods(ClusterLodJob job);

// Runs build_cluster_lods on a worker, never on the calling thread.
void start_cluster_lod_build(ClusterLodJob job);

struct CutView {
  bool frustum = true;                     // test the view planes
  std::array<std::array<float, 4>, 5> planes{};  // left, right, bottom, top, near; inside where dot + w >= 0
  std::array<float, 3> camera_position{};
  float lod_scale = 1;  // an error e of an object scaled by s at distance d is too large when e * s * lod_scale > d
  float near = 0.1f;    // the smallest distance used
};

// VkDrawIndexedIndirectCommand.
struct IndirectDraw {
  uint32_t index_count = 0;
  uint32_t instance_count = 1;
  uint32_t first_index = 0;
  int32_t vertex_offset = 0;
  uint32_t first_instance = 0;
  bool operator==(const IndirectDraw&) const = default;
};
static_assert(sizeof(IndirectDraw) == 20);

// Per slot of [first, end): the clusters whose own level is fine enough
// at its distance and whose coarser replacement is not, inside the view
// when `frustum` is on, merged into runs of adjacent indices. One list per
// part, in slot order; slots are split over `pool` (the calling thread
// without one).
std::vector<std::vector<IndirectDraw>> cut_cluster_lods(SlotInstances drawn, size_t first,
                                                        size_t end, const ClusterLod& lod, const CutView& view,
                                                        uint32_t first_instance_offset, WorkerPool* pool);

}  // namespace hv::render

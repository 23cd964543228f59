#pragma once
// Global illumination on the CPU: two nested cascades of 32 x 16 x 32
// irradiance probes that follow the camera (1.5 m and 6 m apart). A pass
// voxelises a scene snapshot into two matching voxel cascades, lights the
// voxels (sun with a shadow ray, point and spot lights, last pass's probes
// for further bounces) and casts 64 rays from each probe that is due.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/assets/texture_upload.h"
#include "engine/mesh/mesh.h"
#include "engine/sky/environment.h"
#include "render/cluster/cluster_lod.h"
#include "render/cull/frame_cull.h"
#include "render/view_math/view_math.h"

namespace hv {
class WorkerPool;
}

namespace hv::render {

inline constexpr uint32_t kGiX = 32, kGiY = 16, kGiZ = 32;
inline constexpr uint32_t kGiProbes = kGiX * kGiY * kGiZ;  // per cascade
inline constexpr size_t kGiCascades = 2;
inline constexpr std::array<float, kGiCascades> kGiSpacing{1.5f, 6.0f};
inline constexpr uint32_t kGiRays = 64;
inline constexpr uint32_t kVoxelX = 128, kVoxelY = 64, kVoxelZ = 128;

// One probe as the main pass reads it (set 2, binding 5).
struct GpuProbe {
  Vec4f mean;   // rgb mean incoming light over pi; w 1 once computed and outside geometry
  Vec4f red;    // xyz the red channel's directional term
  Vec4f green;
  Vec4f blue;
  bool operator==(const GpuProbe&) const = default;
};
static_assert(sizeof(GpuProbe) == 64);

struct ProbeState {
  Vec3f mean{}, red{}, green{}, blue{};
  uint32_t count = 0;  // passes folded in; 0: never computed
  bool outside = false;
  bool operator==(const ProbeState&) const = default;
};

inline constexpr int32_t kUnplaced = INT32_MAX;

struct ProbeCascade {
  std::vector<ProbeState> probes = std::vector<ProbeState>(kGiProbes);
  std::array<int32_t, 3> origin{kUnplaced, kUnplaced, kUnplaced};  // grid cell of probe (0, 0, 0)
  float spacing = 0;
};

// A material as the voxels see it; see-through (blended) ones are skipped.
struct GiMaterial {
  enum : uint8_t { kUsable = 0, kSkipped = 1, kEmpty = 2 };
  std::shared_ptr<const engine::AlbedoGrid> albedo_grid;
  std::shared_ptr<const engine::AlbedoGrid> emissive_grid;
  Vec3f base_color{1, 1, 1};
  Vec3f emissive{0, 0, 0};
  uint8_t state = kUsable;
};

struct GiMesh {
  std::shared_ptr<const engine::Mesh> mesh;
  std::shared_ptr<const ClusterLod> cluster_lod;
  float radius = 0;
};

struct GiRequest {
  std::vector<GpuInstance> instances;
  std::vector<MeshDraw> batches;
  std::vector<FrameLight> lights;
  engine::Environment lighting;
  std::shared_ptr<const std::vector<GiMesh>> meshes;
  std::shared_ptr<const std::vector<GiMaterial>> materials;
  Vec3f camera_position{};
};

struct GiResult {
  std::array<Vec4f, kGiCascades> cascades{};  // xyz probe (0, 0, 0), w spacing
  std::vector<GpuProbe> probes;               // cascade 0 first
  uint32_t voxel_count = 0;
  uint32_t lit_probes = 0;
  float millis = 0;
  uint32_t pass = 0;  // after this pass: 1 for the first answer
  uint32_t threads = 1;
};

struct Voxel {
  Vec3f albedo{}, emissive{}, normal{}, light{}, centre{};
};

struct VoxelCascade {
  std::vector<uint32_t> slots;  // kVoxelX * kVoxelY * kVoxelZ; all ones: empty
  std::vector<uint8_t> bricks;  // one per 4 x 4 x 4 voxels
  std::vector<Voxel> voxels;
  Vec3f origin{};
  float size = 0;
};

// What one instance's triangle gives the voxel it covers.
struct GiVoxelSample {
  uint32_t voxel = 0;
  Vec3f albedo{}, emissive{}, normal{};
};

// What the GI thread keeps between passes.
struct GiState {
  std::array<VoxelCascade, kGiCascades> voxels;
  std::array<ProbeCascade, kGiCascades> probes;
  // Each instance's samples in the last pass, kept for their storage: a
  // pass would otherwise grow every list anew.
  std::vector<std::vector<GiVoxelSample>> samples;
  uint32_t pass = 0;
  GiState();
};

// The cascade's new origin for a camera: the camera in probe cell (16, 8, 16);
// probes that stay inside keep their history.
void place_probe_cascade(ProbeCascade& cascade, float spacing, Vec3f camera);

// The 64 ray directions of a pass: a Fibonacci sphere turned by a rotation drawn from the pass counter.
std::array<Vec3f, kGiRays> gi_ray_directions(uint32_t pass);

// One pass, its parallel parts on `pool` (the calling thread without one);
// the result does not depend on the pool's size.
GiResult compute_gi_probes(GiState& state, const GiRequest& request, WorkerPool* pool);

}  // namespace hv::render

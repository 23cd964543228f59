#pragma once
// The sun's four shadow cascades: the view from the camera's near plane to
// the shadow distance cut into four depth slices, each enclosed by an
// orthographic view from the sun snapped to whole shadow texels, and each
// slice's shadow casters chosen from the frame's shadow batches.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "render/cull/frame_cull.h"
#include "render/view_math/view_math.h"

namespace hv {
class WorkerPool;
}

namespace hv::render {

inline constexpr size_t kCascadeCount = 4;
// From this many shadow-batch instances the spheres and cascades are computed in parallel.
inline constexpr size_t kCascadeParallelInstances = 4096;
// How the main pass reads the cascades: over this last share of a slice it
// blends the next cascade in, and it moves the point it reads along the
// surface's normal by up to this many texels of the cascade.
inline constexpr float kCascadeBlendBand = 0.15f;
inline constexpr float kCascadeNormalOffset = 1.5f;

// The texels of a shadow layer from its first column and row on.
struct LayerArea {
  uint32_t width = 0, height = 0;
  bool operator==(const LayerArea&) const = default;
};

struct ShadowCascade {
  Mat4f view_proj{};  // world to the cascade's clip space; depth 0 at the eye, 1 at the far plane
  float far = 0;      // view depth where the slice ends
  float texel = 0;    // world size of one shadow texel
  // The texels the camera's view can read: those under its slice and under
  // the blend band before it, with the normal offset and the filter's
  // reach around them. Nothing outside needs drawing.
  LayerArea read{};
  // World to the clip space of those texels alone: a caster outside it
  // changes nothing that is read.
  Mat4f read_view_proj{};
};

// Split i (1 to 4) of the view depth from the camera's near distance to the
// shadow reach: a blend of a uniform split (0.25) and a logarithmic one (0.75).
std::array<float, kCascadeCount> cascade_splits(float near, float shadow_distance);

// The sun direction made unit; (0, 1, 0) when it has no usable length.
Vec3f sun_shadow_direction(Vec3f sun_direction);

struct CascadeInputs {
  Mat4f view{};
  Mat4f proj{};  // reversed-depth infinite perspective; proj[3][2] is the near distance
  Vec3f sun_direction{0, 1, 0};
  float shadow_distance = 60;
  uint32_t shadow_size = 1024;
  // Other views (a headset's eyes) read the cascades too: every texel is
  // one they may read.
  bool other_views = false;
};

std::array<ShadowCascade, kCascadeCount> fit_cascades(const CascadeInputs& in);


// One cascade's casters: the slots of the chosen instances (each naming
// its instance record) and one draw per source batch, counted in those
// slots. Kept between frames for their storage.
struct CascadeCasters {
  std::vector<MeshDraw> draws;
  std::vector<uint32_t> slots;
};

// Bounding spheres of every shadow-batch slot, in batch order (mesh radius
// 0 for a mesh index past `mesh_radii`); from kCascadeParallelInstances on,
// on `pool`.
void compute_caster_spheres(SlotInstances drawn, std::span<const MeshDraw> shadow_batches,
                            std::span<const float> mesh_radii, std::vector<Vec4f>& spheres, WorkerPool* pool);

// Each cascade's casters, from the spheres above; from
// kCascadeParallelInstances on, the four cascades run on `pool`.
void choose_cascade_casters(SlotInstances drawn, std::span<const MeshDraw> shadow_batches,
                            std::span<const Vec4f> spheres,
                            const std::array<ShadowCascade, kCascadeCount>& cascades,
                            std::array<CascadeCasters, kCascadeCount>& casters, WorkerPool* pool);

}  // namespace hv::render

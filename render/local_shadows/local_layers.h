#pragma once
// Which point and spot lights get shadow layers this frame, from a budget
// of layers (a spot light takes one, a point light six, one per cube face),
// how big the layer array must be, each layer's view and projection, and
// the instances each layer draws.

#include <array>
#include <cstdint>
#include <cstddef>
#include <span>
#include <vector>

#include "render/cull/frame_cull.h"
#include "render/view_math/view_math.h"

namespace hv::render {

inline constexpr uint32_t kMaxLocalShadowLayers = 64;

// A light that held layers last frame; a light like it ranks a quarter higher.
struct ShadowedLight {
  Vec3f position{};
  float range = 0;
  uint8_t spot = 0;
  bool operator==(const ShadowedLight&) const = default;
};

struct LocalAssignment {
  uint32_t light = 0;  // index into the frame's lights
  uint32_t first_layer = 0;
  uint32_t layers = 0;  // 1 or 6
  bool operator==(const LocalAssignment&) const = default;
};

struct LocalShadowSettings {
  uint32_t budget = 0;  // layers, at most kMaxLocalShadowLayers
  uint32_t size = 0;    // texels a side, 128 to 2048
};
LocalShadowSettings local_shadow_settings(uint32_t light_shadows, uint32_t light_shadow_size);

// Candidates ranked best first and given layers while the budget lasts;
// `shadowed` becomes the assigned lights in assignment order.
std::vector<LocalAssignment> assign_local_shadows(std::span<const FrameLight> lights, uint32_t budget,
                                                  const std::array<Vec4f, 5>& camera_planes, Vec3f camera,
                                                  std::vector<ShadowedLight>& shadowed);

// The layer count of a new array, or 0 when the current one (its size and
// layers) serves: it grows in steps of four and never shrinks.
uint32_t local_array_layers(uint32_t used, uint32_t budget, uint32_t wanted_size, uint32_t current_size,
                            uint32_t current_layers);

struct LocalShadowLayer {
  Mat4f view_proj{};  // depth 0 at the near plane, 1 at the far plane
  std::vector<MeshDraw> casters;  // first instances index the draw list's slots
};

// The layers of one assignment (1 or 6 view_proj matrices) and the light's
// shadow state in the frame's copy.
std::vector<Mat4f> fit_local_layers(FrameLight& light, const LocalAssignment& assignment, uint32_t size);

// An assigned light as its layers' caster choice sees it: where it stands,
// how far it reaches and the view_proj of each of its layers.
struct CasterLight {
  Vec3f position{};
  float range = 0;
  std::span<const Mat4f> layers;
};

// One layer's planes and its open run while the instances are scanned.
struct LayerScan {
  std::array<Vec4f, 6> planes;
  // The slot after the layer's open run; a caster there extends it.
  size_t run_end = SIZE_MAX;
};

// The layers' caster lists and the scan's working state, kept from frame to
// frame for their storage.
struct LayerCasters {
  std::vector<std::vector<MeshDraw>> lists;  // one per layer
  std::vector<LayerScan> scans;
};

// For every layer of `lights` (their layers in order, one list each in
// `casters.lists`), the runs of consecutive slots of the shadow batches (of
// the draw list's `slot_count`) that can shadow the light through the layer;
// `spheres` are the batches' slot spheres in batch order. One pass over the
// instances serves all layers, and a light's reach is tested once for all
// its faces.
void local_layer_casters(size_t slot_count, std::span<const MeshDraw> shadow_batches,
                         std::span<const Vec4f> spheres, std::span<const CasterLight> lights,
                         LayerCasters& casters);

}  // namespace hv::render

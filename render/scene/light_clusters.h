#pragma once
// The frame's point and spot lights binned into a screen-space grid of
// 16 x 9 tiles and 24 logarithmic depth slices (0.1 m to 400 m), bounded at
// 1024 lights and 64 a cell.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "render/cull/frame_cull.h"
#include "render/view_math/view_math.h"

namespace hv::render {

inline constexpr uint32_t kGridX = 16, kGridY = 9, kGridZ = 24;
inline constexpr uint32_t kGridCells = kGridX * kGridY * kGridZ;
inline constexpr float kGridNear = 0.1f;
inline constexpr float kSliceScale = 2.893641f;  // 24 / ln(4000)
inline constexpr size_t kMaxClusterLights = 1024;
inline constexpr size_t kMaxCellLights = 64;

struct LightClusters {
  std::vector<GpuLight> lights;
  std::vector<std::array<uint32_t, 2>> cells;  // (first in light_index, count), kGridCells of them
  std::vector<uint32_t> light_index;
};

// The light record of the grid; `shadow` of state kShadowAssigned names
// its first layer and the layer views' tangent.
GpuLight gpu_light(const FrameLight& light);

LightClusters build_light_clusters(std::span<const FrameLight> lights, const Mat4f& view, const Mat4f& proj,
                                   Vec3f camera);

}  // namespace hv::render

#pragma once
// The per-view uniform every scene shader reads, filled from the frame's
// lighting, cascades and probe grids and the view being drawn.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/sky/environment.h"
#include "render/cascades/sun_cascades.h"

namespace hv::render {

// The viewport's shading modes.
enum class ShadingMode : uint8_t { Lit = 0, Lighting = 1, Wireframe = 2, Collision = 3 };

// The mode whose request name ("lit", "lighting", "wireframe", "collision")
// is exactly `name`.
std::optional<ShadingMode> parse_shading_mode(std::string_view name);

// What is the same for every view of a frame.
struct FrameUniformSource {
  const engine::Environment* lighting = nullptr;
  const std::array<ShadowCascade, kCascadeCount>* cascades = nullptr;
  std::array<Vec4f, 2> gi_grids{};
  bool has_probes = false;
  float time = 0;
  ShadingMode view_mode = ShadingMode::Lit;
};

// What differs: the main view passes its camera and cluster parameters, a
// shadow layer its matrix, the identity, the origin and zeros.
struct FrameUniformView {
  Mat4f view_proj{};
  Mat4f view{};
  Vec3f camera{};
  Vec4f cluster{};
  Vec4f view_origin{};  // xy: where the drawn target lies in the view's picture
  uint32_t layer = 0;   // of the array a shadow pass over all its layers draws into
};

FrameUniforms fill_frame_uniforms(const FrameUniformSource& source, const FrameUniformView& view);

}  // namespace hv::render

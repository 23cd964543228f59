#pragma once
// A material file (materials/<name>.json) as read: every field may be
// absent.

#include <optional>
#include <string>

#include "engine/math/color.h"

namespace hv::engine {

struct MaterialFile {
  std::optional<Color> color;
  std::optional<float> opacity;
  std::optional<std::string> texture;
  std::optional<float> roughness;
  std::optional<float> metallic;
  std::optional<std::string> metallic_roughness_texture;
  std::optional<std::string> normal_texture;
  std::optional<float> normal_scale;
  std::optional<std::string> occlusion_texture;
  std::optional<float> emissive;
  std::optional<Color> emissive_color;
  std::optional<std::string> emissive_texture;
  std::optional<std::string> mode;  // "opaque", "mask" or "blend"
  std::optional<float> alpha_cutoff;
  std::optional<bool> double_sided;
};

}  // namespace hv::engine

#pragma once
// One drawn instance as the scene shaders read it from their instance
// storage array: 96 bytes of 32-bit floats, the matrix stored by columns.

#include <array>

namespace hv::render {

struct GpuInstance {
  std::array<float, 16> model{};  // model to world; column 3 is the translation
  std::array<float, 4> color{};   // linear rgb; a unused
  std::array<float, 4> params{};  // x emissive, y roughness, z metallic, w sway (wind bend)
  bool operator==(const GpuInstance&) const = default;
};
static_assert(sizeof(GpuInstance) == 96, "the shaders' Instance record is 96 bytes");

}  // namespace hv::render

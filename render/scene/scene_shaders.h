#pragma once
// The scene shaders' texts: a prelude of the grid constants and the shared
// block (bindings, material flags, fog and wind), then each shader's own
// code. Each is compiled from prelude + "\n" + source under its name; a
// shader that draws entity instances has the shared start of their vertex
// stage (inputs, record, placing) between the two.

#include <array>
#include <string>
#include <vector>

#include "render/shader/shader_module.h"

namespace hv::render {

struct SceneShaderText {
  const char* name;
  const char* source;
  bool instanced;  // draws entity instances with the mesh vertex layout
};

// The nine constants, then the shared block.
std::string scene_shader_prelude();

// The mesh shader's specialization constant that, at 0, leaves its probe
// read out (a frame without probes reads none).
inline constexpr uint32_t kReadsProbesConstant = 0;
// The mesh shader's constant that, at 0, leaves its local lights' loop out
// (a view without local lights runs none).
inline constexpr uint32_t kReadsLightsConstant = 1;
// The mesh shader's constant that, at 0, leaves the sun's cascade reads out
// (a frame with sun shadows off reads none).
inline constexpr uint32_t kReadsSunShadowsConstant = 2;
// The sky shader's constant: 1 draws the atmosphere, 0 the flat sky.
inline constexpr uint32_t kSkyAtmosphereConstant = 0;
// The sky shader's constants that, at 0, leave out its fog, its clouds and its stars.
inline constexpr uint32_t kSkyFogConstant = 1, kSkyCloudsConstant = 2, kSkyStarsConstant = 3;
// The solid shadow stage's constant that, at 0, leaves out its discard.
inline constexpr uint32_t kKeepsDiscardConstant = 0;

// In compile order: sky, mesh, shadow, particle, wire, lines, and the
// shadow again with its vertex stage picking its layer, made only on a
// device that lets a vertex stage do so.
extern const std::array<SceneShaderText, 7> kSceneShaders;
inline constexpr size_t kLayeredShadowShader = 6;

// Each shader's whole text as it is compiled, in compile order.
std::vector<ShaderText> scene_shader_texts();

}  // namespace hv::render

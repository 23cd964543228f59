#pragma once
// The post chain's shader texts: the prelude every pass shares (the
// full-screen triangle, the parameters and the first source) and the six
// passes' own code, and the bloom's last levels computed together.

#include <array>
#include <vector>

#include "render/shader/shader_module.h"

namespace hv::render {

struct PostShaderText {
  const char* name;
  const char* source;
};

extern const char* const kPostPrelude;

// In pipeline order: bloom_down, bloom_up, composite, smaa_edges, smaa_weights, smaa_blend.
extern const std::array<PostShaderText, 6> kPostShaders;

// The smallest bloom levels, down and up, computed in one dispatch.
extern const PostShaderText kBloomTail;

// Each pass's whole text as it is compiled, in pipeline order, then the bloom tail's.
std::vector<ShaderText> post_shader_texts();

}  // namespace hv::render

#pragma once
// GLSL 4.50 texts to SPIR-V 1.3, one module per entry point of the text.
//
// A text marks each entry point's code with `#ifdef <entry>`; the entry's
// name says its stage (vs_ vertex, fs_ fragment, cs_ compute). Each entry is
// compiled with its name defined as a macro, so line numbers stay those of
// the text, and its `main` becomes the entry point of that name.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "render/shader/shader_error.h"

namespace hv::render {

enum class ShaderStage : uint8_t { Vertex, Fragment, Compute };

struct SpirvEntry {
  std::string entry;
  ShaderStage stage = ShaderStage::Vertex;
  std::vector<uint32_t> words;
};

// The entry points a text marks, in the order they first appear.
std::vector<std::pair<std::string, ShaderStage>> glsl_entry_points(std::string_view source);

std::expected<std::vector<SpirvEntry>, ShaderCompileError> glsl_to_spirv(std::string_view name,
                                                                         std::string_view source);

}  // namespace hv::render

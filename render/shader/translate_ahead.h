#pragma once
// Shader texts translated to SPIR-V before a device exists. Translating is
// most of a shader's compile and needs no GPU, so start-up starts the
// renderers' translations on the worker pool at once, and the compile that
// later builds a renderer takes the words of the same name and text
// instead of translating again. A translation serves one compile and is
// then let go; nothing is kept for the compiles after it.

#include <optional>
#include <span>
#include <string_view>

#include "render/shader/shader_module.h"

namespace hv::render {

using Translation = std::expected<std::vector<SpirvEntry>, ShaderCompileError>;

// Starts translating each text on the worker pool.
void translate_ahead(std::span<const ShaderText> shaders);

// The translation started for this name and text, handed over once it is
// done; one not yet begun by a worker is made here, so no caller waits on
// a pool that is busy waiting itself. None when none was started, or it
// was taken already.
std::optional<Translation> take_translation(std::string_view name, std::string_view source);

// Lets go of every translation not taken: those no worker has begun are
// dropped, those under way waited for, so none is still running when the
// program ends (the translator goes with the program's statics).
void drop_translations();

}  // namespace hv::render

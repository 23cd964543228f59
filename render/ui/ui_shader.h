#pragma once
// The UI's shader text: clip rectangles tested per fragment, colours
// multiplied in sRGB encoding as the toolkit blends them.

#include <vector>

#include "render/shader/shader_module.h"

namespace hv::render {

extern const char* const kUiShaderName;
extern const char* const kUiShader;
// Rectangles of one colour, given linear, written as they are.
extern const char* const kUiFillShaderName;
extern const char* const kUiFillShader;

// Both, as the renderer compiles them.
std::vector<ShaderText> ui_shader_texts();

}  // namespace hv::render

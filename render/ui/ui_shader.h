#pragma once
// The UI's shader text: clip rectangles tested per fragment, colours
// multiplied in sRGB encoding as the toolkit blends them.

namespace hv::render {

extern const char* const kUiShaderName;
extern const char* const kUiShader;
// Rectangles of one colour, given linear, written as they are.
extern const char* const kUiFillShaderName;
extern const char* const kUiFillShader;

}  // namespace hv::render

/*
 * Holds the two GLSL programs that draw the UI as string constants and hands them out as name and
 * source pairs. Each source carries both stages, the vertex stage behind vs_main and the fragment
 * stage behind fs_main, so a compile has to define the macro of the stage it wants. Both vertex
 * stages divide positions by the pushed screen size to reach clip space.
 */
#include "render/ui/ui_shader.h"

namespace hv::render {

const char* const kUiShaderName = "ui.glsl";

// A clip of x 10 to 20 keeps the pixel centres 10.5 to 19.5, ten columns, so rectangles that touch
// share no pixel. The texel is encoded, multiplied by the vertex colour and decoded again, while
// alpha is multiplied as it is.
const char* const kUiShader = R"(#version 450
layout(push_constant) uniform Push { vec2 screen; } push;

#ifdef vs_main
layout(location = 0) in vec2 pos;
layout(location = 1) in vec2 uv;
layout(location = 2) in vec4 color;
layout(location = 3) in vec4 clip;
layout(location = 0) out vec2 v_uv;
layout(location = 1) out vec4 v_color;
layout(location = 2) flat out vec4 v_clip;
void main() {
  // Written with y up; Vulkan's clip space has y down.
  vec2 p = vec2(2.0 * pos.x / push.screen.x - 1.0, 1.0 - 2.0 * pos.y / push.screen.y);
  gl_Position = vec4(p.x, -p.y, 0.0, 1.0);
  v_uv = uv;
  v_color = color;
  v_clip = clip;
}
#endif

#ifdef fs_main
layout(set = 0, binding = 0) uniform texture2D tex;
layout(set = 0, binding = 1) uniform sampler samp;
layout(location = 0) in vec2 v_uv;
layout(location = 1) in vec4 v_color;
layout(location = 2) flat in vec4 v_clip;
layout(location = 0) out vec4 out_color;

vec3 to_srgb(vec3 c) {
  return mix(1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, 12.92 * c, lessThan(c, vec3(0.0031308)));
}
vec3 to_linear(vec3 c) {
  return mix(pow((c + 0.055) / 1.055, vec3(2.4)), c / 12.92, lessThan(c, vec3(0.04045)));
}

void main() {
  // Pixel centres sit at .5, so this keeps exactly what a scissor of the
  // whole-pixel rectangle would.
  vec2 p = gl_FragCoord.xy;
  if (p.x < v_clip.x || p.y < v_clip.y || p.x >= v_clip.z || p.y >= v_clip.w) discard;
  vec4 t = textureLod(sampler2D(tex, samp), v_uv, 0.0);
  vec4 encoded = vec4(to_srgb(t.rgb), t.a) * v_color;
  out_color = vec4(to_linear(encoded.rgb), encoded.a);
}
#endif
)";

const char* const kUiFillShaderName = "ui_fill.glsl";

// On a screen 800 wide, a pos.x of 200 gives 2 * 200 / 800 - 1 = -0.5. The colour is flat, so one
// vertex decides it for the whole triangle.
const char* const kUiFillShader = R"(#version 450
layout(push_constant) uniform Push { vec2 screen; } push;

#ifdef vs_main
layout(location = 0) in vec2 pos;
layout(location = 1) in vec4 color;
layout(location = 0) flat out vec4 v_color;
void main() {
  gl_Position = vec4(2.0 * pos.x / push.screen.x - 1.0, 2.0 * pos.y / push.screen.y - 1.0, 0.0, 1.0);
  v_color = color;
}
#endif

#ifdef fs_main
layout(location = 0) flat in vec4 v_color;
layout(location = 0) out vec4 out_color;
void main() { out_color = v_color; }
#endif
)";

std::vector<ShaderText> ui_shader_texts() {
  return {{kUiShaderName, kUiShader}, {kUiFillShaderName, kUiFillShader}};
}

}  // namespace hv::render

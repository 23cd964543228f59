/*
 * Builds the complete GLSL text of each scene pass from string pieces. A text is the prelude
 * (version line, grid and cascade constants, record declarations, shared bindings and functions),
 * then, for passes that draw mesh instances, a shared vertex start, then the pass's own body. The
 * pieces must be joined in that order, because GLSL needs a name declared before its use. The
 * bodies hold both their vertex and fragment stages, and specialization constants switch off work
 * that a frame does not need. The layered shadow shader is the plain shadow body with two more
 * lines put in at its head.
 */
#include "render/scene/scene_shaders.h"

#include "render/cascades/sun_cascades.h"
#include "render/records/scene_records.h"

namespace hv::render {

namespace {

// Bindings every scene shader may use, the material flags, the output
// limits and the fog and wind functions the passes share. Clip positions
// are computed with y up and turned into Vulkan's y-down clip space by
// to_clip, which keeps counter-clockwise front faces.
const char* const kSharedBlock = R"(
layout(set = 0, binding = 0) uniform FrameBlock { FrameUniforms frame; };
layout(std430, set = 0, binding = 1) readonly buffer InstanceBlock { GpuInstance instances[]; };
// The draw's instance index names a slot; the slot names the record.
layout(std430, set = 0, binding = 4) readonly buffer SlotBlock { uint instance_slots[]; };

struct GpuMaterial {
  vec4 base_color;
  vec4 emissive;  // w: occlusion strength
  vec4 params;    // x metallic, y roughness, z alpha cutoff, w flags
  vec4 extra;     // x normal scale
};
layout(set = 1, binding = 0) uniform MaterialBlock { GpuMaterial material; };
layout(set = 1, binding = 1) uniform texture2D base_tex;
layout(set = 1, binding = 2) uniform texture2D normal_tex;
layout(set = 1, binding = 3) uniform texture2D mr_tex;
layout(set = 1, binding = 4) uniform texture2D emissive_tex;
layout(set = 1, binding = 5) uniform texture2D occlusion_tex;
layout(set = 1, binding = 6) uniform sampler mat_sampler;

const uint MAT_FROM_ENTITY = 1u;
const uint MAT_NORMAL_MAP = 2u;
const uint MAT_BLEND = 4u;
const uint MAT_MASK = 8u;
const float HDR_MAX = 32768.0;

uint material_flags() { return uint(material.params.w + 0.5); }

vec4 to_clip(vec4 clip) { return vec4(clip.x, -clip.y, clip.z, clip.w); }

// Any infinite or not-a-number channel blackens the colour; tested on the
// bits because comparisons with not-a-number may be optimised away.
vec3 finite_color(vec3 c) {
  uvec3 e = floatBitsToUint(c) & uvec3(0x7f800000u);
  return any(equal(e, uvec3(0x7f800000u))) ? vec3(0.0) : c;
}

float fog_tau(vec3 cam, vec3 p) {
  float density = frame.fog.x;
  float d = length(p - cam);
  if (density <= 0.0 || d <= 0.0) return 0.0;
  float k = frame.fog_h.y;
  float dy = (p.y - cam.y) / d;
  float e0 = clamp(-k * (cam.y - frame.fog_h.x), -40.0, 40.0);
  float x = max(k * dy * d, -40.0);
  float g = abs(x) < 0.001 ? 1.0 - x / 2.0 + x * x / 6.0 : (1.0 - exp(-x)) / x;
  return min(density * d * exp(e0) * g, 60.0);
}

vec3 fog_inscatter(vec3 dir) {
  vec3 base = frame.fog_color.w > 0.5 ? frame.fog_color.rgb : frame.sky_horizon.rgb;
  return base + frame.sun_color.rgb * 0.5 * pow(max(dot(dir, frame.sun_dir.xyz), 0.0), 8.0) * frame.fog_h.z;
}

vec3 sway_offset(mat4 model, float h, float amount) {
  float speed = frame.wind.z;
  if (amount <= 0.0 || speed <= 0.0) return vec3(0.0);
  float t = frame.wind.w;
  vec3 origin = model[3].xyz;
  float ph = 0.31 * origin.x + 0.47 * origin.z;
  float gust = 0.6 + 0.25 * sin(1.3 * t + ph) + 0.15 * sin(3.1 * t + 2.3 * ph + 0.9 * h);
  float lean = amount * speed * 0.02 * gust * max(h, 0.0);
  return vec3(frame.wind.x * lean, 0.0, frame.wind.y * lean);
}

vec3 instance_world(mat4 model, vec3 position, float amount) {
  vec3 world = (model * vec4(position, 1.0)).xyz;
  return world + sway_offset(model, world.y - model[3].y, amount);
}
)";

// The vertex stage's start in every pass that draws entity instances with
// the mesh layout: the draw's slot names the instance's record, and the
// vertex is placed in the world, swayed by the wind, and in clip space.
const char* const kInstanceVertex = R"(
#ifdef vs_main
layout(location = 0) in vec3 in_position;
layout(location = 1) in vec3 in_normal;
layout(location = 2) in vec3 in_tint;
layout(location = 3) in vec2 in_uv;

struct InstanceVertex {
  GpuInstance inst;
  vec3 world;
};

InstanceVertex place_instance_vertex() {
  InstanceVertex v;
  v.inst = instances[instance_slots[gl_InstanceIndex]];
  v.world = instance_world(v.inst.model, in_position, v.inst.params.w);
  gl_Position = to_clip(frame.view_proj * vec4(v.world, 1.0));
  return v;
}
#endif
)";

// The vertex stage needs no buffer: indices 0, 1 and 2 give (-1, -1), (3, -1) and (-1, 3), one
// triangle that covers the screen. It lies at depth 0, the far end of reversed depth. The fragment
// stage unprojects at depth 1, the near plane, because under an infinite projection a point at
// depth 0 has w 0 and could not be divided. In atmosphere(), air_mass runs from about 1 overhead
// to 40 at the horizon, and VIEW_CAP bends that to path lengths of about 0.9 and 5. Cloud opacity
// dims sun, moon and stars together, so they must be summed before it is applied.
const char* const kSky = R"(
#ifdef vs_main
layout(location = 0) out vec2 ndc;
void main() {
  int i = gl_VertexIndex;
  vec2 xy = vec2(float((i << 1) & 2), float(i & 2)) * 2.0 - 1.0;
  ndc = xy;
  gl_Position = to_clip(vec4(xy, 0.0, 1.0));
}
#endif

#ifdef fs_main
layout(location = 0) in vec2 ndc;
layout(location = 0) out vec4 out_color;

const vec3 BETA_R = vec3(0.050, 0.097, 0.220);
const float BETA_M_SCATTER = 0.012;
const float BETA_M_TOTAL = 0.014;
const vec3 BETA_OZONE = vec3(0.040, 0.030, 0.003);
const float MIE_G = 0.7;
const float SKY_GAIN = 9.0;
const float VIEW_CAP = 5.0;
const float SUN_RADIUS = 0.017;
const float MOON_RADIUS = 0.015;
const float SKY_PI = 3.14159265;
const float SKY_FOG_DISTANCE = 2000.0;
// Made 0 for the pipeline of frames whose sky is the flat one (no sky
// drives the light), 1 for those of the atmosphere: each draws its own
// alone, where a device that takes both sides of a branch for every pixel
// would shade both.
layout(constant_id = 0) const bool ATMOSPHERE = true;
// Made 0 for the pipelines of frames whose fog adds nothing to the sky, of
// skies without clouds and of skies without stars (by day): the same
// picture without their work.
layout(constant_id = 1) const bool SKY_FOG = true;
layout(constant_id = 2) const bool CLOUDS = true;
layout(constant_id = 3) const bool STARS = true;

float luminance(vec3 c) { return dot(c, vec3(0.2126, 0.7152, 0.0722)); }

float hash2(vec2 p) {
  vec3 q = fract(vec3(p.x, p.y, p.x) * 0.1031);
  q += dot(q, q.yzx + 33.33);
  return fract((q.x + q.y) * q.z);
}
vec3 hash3(vec3 p) {
  vec3 q = fract(p * vec3(0.1031, 0.1030, 0.0973));
  q += dot(q, q.yxz + 33.33);
  return fract((q.xxy + q.yxx) * q.zyx);
}
float noise2(vec2 p) {
  vec2 i = floor(p);
  vec2 f = fract(p);
  vec2 w = f * f * (3.0 - 2.0 * f);
  float a = hash2(i), b = hash2(i + vec2(1, 0)), c = hash2(i + vec2(0, 1)), d = hash2(i + vec2(1, 1));
  return mix(mix(a, b, w.x), mix(c, d, w.x), w.y);
}
float noise3o(vec2 p) {
  return (noise2(p) * 0.5 + noise2(p * 2.03 + 11.7) * 0.25 + noise2(p * 4.11 + 3.1) * 0.125) / 0.875;
}
float air_mass(float c) {
  c = max(c, 0.0);
  return 1.0 / (c + 0.025 * exp(-11.0 * c));
}

vec3 sun_disc(vec3 d, vec3 sun) {
  float x = sqrt(max(2.0 * (1.0 - dot(d, sun)), 0.0)) / SUN_RADIUS;
  float edge = smoothstep(1.0, 0.93, x);
  float limb = 1.0 - 0.6 * (1.0 - sqrt(max(1.0 - x * x, 0.0)));
  float visible = smoothstep(-0.03, 0.0, sun.y);
  return frame.sun_disc.rgb * 8.0 * edge * limb * visible;
}

vec3 moon_disc(vec3 d, vec3 sun) {
  vec3 m = frame.moon.xyz;
  float r = sqrt(max(2.0 * (1.0 - dot(d, m)), 0.0)) / MOON_RADIUS;
  if (r >= 1.0) return vec3(0.0);
  float sd = dot(m, sun);
  float se = sqrt(max(1.0 - sd * sd, 0.0));
  vec3 e1 = normalize(sun - m * sd + vec3(0.000001, 0.0, 0.0));
  vec3 e2 = cross(m, e1);
  vec3 o = (d - m * dot(d, m)) / MOON_RADIUS;
  float x = dot(o, e1), y = dot(o, e2);
  float z = sqrt(max(1.0 - x * x - y * y, 0.0));
  float lit = clamp(x * se - z * sd, 0.0, 1.0);
  float albedo = 0.85 - 0.3 * noise2(vec2(x, y) * 2.2 + 7.0);
  float edge = smoothstep(1.0, 0.9, r);
  return vec3(0.9, 0.95, 1.05) * (lit * albedo + 0.01) * edge * 1.2;
}

vec3 stars(vec3 d) {
  vec3 p = d * 140.0;
  vec3 h = hash3(floor(p));
  vec3 f = fract(p) - 0.5 - (h.yzx - 0.5) * 0.6;
  float star = step(0.97, h.x) * smoothstep(0.12, 0.0, length(f)) * (0.4 + 0.6 * h.z);
  return mix(vec3(1.0, 0.85, 0.7), vec3(0.7, 0.8, 1.0), h.y) * star * 1.5;
}

vec3 atmosphere(vec3 d) {
  vec3 sun = frame.sun_true.xyz;
  float haze = frame.weather.z;
  float c = max(d.y, 0.0);
  float view_length = VIEW_CAP * (1.0 - exp(-air_mass(c) / VIEW_CAP));
  vec3 bt = BETA_R + BETA_M_TOTAL * haze;
  vec3 transmittance = exp(-(bt + BETA_OZONE) * air_mass(sun.y) * 0.5);
  float mu = dot(d, sun);
  float rayleigh = 0.0596831 * (1.0 + mu * mu);
  float k = 1.0 + MIE_G * MIE_G - 2.0 * MIE_G * mu;
  float mie = (1.0 - MIE_G * MIE_G) / (4.0 * SKY_PI * k * sqrt(k));
  vec3 scattered = (BETA_R * rayleigh + BETA_M_SCATTER * haze * mie) / bt * (1.0 - exp(-bt * view_length));
  float low = 1.0 - c;
  vec3 color = frame.sun_disc.w * SKY_GAIN * transmittance * scattered + frame.night.rgb * (1.0 + 1.5 * low * low);
  float o = frame.weather.w;
  color = mix(color, vec3(luminance(color)), 0.8 * o) * (1.0 - 0.35 * o);
  float opacity = 0.0;
  if (CLOUDS && d.y > 0.0 && frame.clouds.x >= 0.01) {
    vec2 uv = d.xz / (d.y + 0.12) * 0.9 + frame.clouds.zw;
    float t = 1.0 - frame.clouds.x;
    float cover = smoothstep(t, t + 0.35, noise3o(uv)) * smoothstep(0.0, 0.12, d.y);
    opacity = cover * mix(0.7, 1.0, frame.clouds.y);
  }
  vec3 behind = moon_disc(d, sun) + sun_disc(d, sun) + (STARS && d.y >= 0.0 ? stars(d) * frame.night.w : vec3(0.0));
  color += behind * (1.0 - opacity);
  vec3 lit = frame.sun_disc.rgb * 0.12 * (1.0 - frame.clouds.y * 0.7) * (0.5 + 0.5 * pow(max(dot(d, sun), 0.0), 4.0));
  vec3 cloud = frame.sky_horizon.rgb * mix(1.15, 0.6, frame.clouds.y) + lit;
  color = mix(color, cloud, opacity);
  return mix(color, frame.ground.rgb * 1.6 * luminance(frame.sky_horizon.rgb), clamp(-d.y * 4.0, 0.0, 1.0));
}

vec3 flat_sky(vec3 d) {
  vec3 color = mix(frame.sky_horizon.rgb, frame.sky_zenith.rgb, pow(max(d.y, 0.0), 0.45));
  color = mix(color, frame.ground.rgb * 0.6, clamp(-d.y * 4.0, 0.0, 1.0));
  float s = max(dot(d, frame.sun_dir.xyz), 0.0);
  return color + frame.sun_color.rgb * (pow(s, 1200.0) * 4.0 + pow(s, 12.0) * 0.06);
}

void main() {
  vec4 p = frame.inv_view_proj * vec4(ndc, 1.0, 1.0);
  vec3 cam = frame.camera_pos.xyz;
  vec3 d = normalize(p.xyz / p.w - cam);
  vec3 color = ATMOSPHERE ? atmosphere(d) : flat_sky(d);
  if (SKY_FOG && frame.fog_h.y > 0.0) {
    float f = 1.0 - exp(-fog_tau(cam, cam + d * SKY_FOG_DISTANCE));
    color = mix(color, fog_inscatter(d), f);
  }
  out_color = vec4(clamp(finite_color(color), 0.0, HDR_MAX), 1.0);
}
#endif
)";

// Textures and screen derivatives are read before the alpha-mask discard and the light loop,
// because implicit derivatives are undefined in non-uniform control flow. Several reads depend on
// how the CPU lays data out. A light cell is slice * 144 + row * 16 + column, so slice 2, row 3,
// column 5 is cell 341. A point light owns six layers from inner.y on, in the order +x, -x, +y,
// -y, +z, -z; a negative inner.y means it casts no shadow. A probe's scale byte works as an
// exponent: 120 stands for a scale of 1, 128 for 2, and 0 drops the probe.
const char* const kMesh = R"(
layout(set = 2, binding = 0) uniform texture2DArray shadow_map;
layout(set = 2, binding = 1) uniform samplerShadow shadow_sampler;
layout(std430, set = 2, binding = 2) readonly buffer LightBlock { GpuLight lights[]; };
layout(std430, set = 2, binding = 3) readonly buffer CellBlock { uvec2 cells[]; };
layout(std430, set = 2, binding = 4) readonly buffer IndexBlock { uint light_index[]; };
// The probes of both cascades (cascade 1 after cascade 0 along z), a texel
// each: the mean rgb as half floats, then the scale byte (0: the probe does
// not count) and the directional terms red, green, blue xyz as signed bytes
// of that scale.
layout(set = 2, binding = 5) uniform utexture3D probes;
layout(set = 2, binding = 6) uniform texture2DArray light_shadow_map;
layout(std430, set = 2, binding = 7) readonly buffer LightViewBlock { mat4 light_views[]; };
layout(set = 2, binding = 9) uniform sampler probe_sampler;

#ifdef vs_main
layout(location = 0) out vec3 world_pos;
layout(location = 1) out vec3 world_normal;
layout(location = 2) out vec3 color;
layout(location = 3) out vec3 inst_params;
layout(location = 4) out vec2 uv;
void main() {
  InstanceVertex v = place_instance_vertex();
  mat4 m = v.inst.model;
  world_pos = v.world;
  vec3 s = vec3(dot(m[0].xyz, m[0].xyz), dot(m[1].xyz, m[1].xyz), dot(m[2].xyz, m[2].xyz));
  world_normal = mat3(m) * (in_normal / max(s, vec3(1e-20)));
  color = v.inst.color.rgb * in_tint;
  inst_params = v.inst.params.xyz;
  uv = in_uv;
}
#endif

#ifdef fs_main
// Made 0 for the pipelines of frames without probes, where the read would
// change nothing.
layout(constant_id = 0) const bool READS_PROBES = true;
// Made 0 for the pipelines of views without local lights, whose loop would
// run none.
layout(constant_id = 1) const bool READS_LIGHTS = true;
// Made 0 for the pipelines of frames with sun shadows off, whose cascades
// would be read and then not used.
layout(constant_id = 2) const bool READS_SUN_SHADOWS = true;
layout(location = 0) in vec3 world_pos;
layout(location = 1) in vec3 world_normal;
layout(location = 2) in vec3 color;
layout(location = 3) in vec3 inst_params;
layout(location = 4) in vec2 uv;
layout(location = 0) out vec4 out_color;

const float PI = 3.14159265;
const float SPEC_AA_VARIANCE = 0.25;
const float SPEC_AA_MAX = 0.18;

float luminance(vec3 c) { return dot(c, vec3(0.2126, 0.7152, 0.0722)); }

vec3 brdf(vec3 n, vec3 v, vec3 l, vec3 albedo, vec3 f0, float roughness, float metallic) {
  float nl = max(dot(n, l), 0.0);
  float nv = max(dot(n, v), 0.0001);
  vec3 hv = l + v;
  vec3 h = dot(hv, hv) > 1e-12 ? normalize(hv) : n;
  float a = roughness * roughness;
  vec3 f = f0 + (1.0 - f0) * pow(1.0 - max(dot(v, h), 0.0), 5.0);
  float nh = max(dot(n, h), 0.0);
  float dd = nh * nh * (a * a - 1.0) + 1.0;
  float d = a * a / (PI * dd * dd);
  float k = (roughness + 1.0) * (roughness + 1.0) / 8.0;
  float g = (nv / (nv * (1.0 - k) + k)) * (nl / (nl * (1.0 - k) + k));
  vec3 spec = d * g * f / (4.0 * nv * max(nl, 0.0001));
  vec3 kd = (1.0 - f) * (1.0 - metallic);
  return (kd * albedo + spec * PI) * nl;
}

// The comparisons of 2 x 2 texels of a sun cascade or (`local`) a
// local-light layer. (The map is chosen here rather than passed in: not
// every compiler takes an image as a function's argument.)
vec4 shadow_gather(bool local, vec3 at, float ref) {
  if (local) return textureGather(sampler2DArrayShadow(light_shadow_map, shadow_sampler), at, ref);
  return textureGather(sampler2DArrayShadow(shadow_map, shadow_sampler), at, ref);
}

// The mean of 3 x 3 filtered comparisons one texel apart around uv. The nine
// filtered reads cover the 4 x 4 texels around the point, weighing its
// columns (and rows) 1 - f, 1, 1, f, with f the point's place between texel
// centres; four gathers of 2 x 2 comparisons read each of them once.
float shadow_taps(bool local, vec2 size, vec2 uv, float layer, float ref) {
  vec2 t = uv * size - 0.5;
  vec2 first = floor(t);
  vec2 f = t - first;
  vec2 inv = 1.0 / size;
  // Each gather sits on the corner its 2 x 2 texels share; its comparisons
  // come as (0, 1), (1, 1), (1, 0), (0, 0) from its first texel.
  vec4 a = shadow_gather(local, vec3(first * inv, layer), ref);
  vec4 b = shadow_gather(local, vec3((first + vec2(2, 0)) * inv, layer), ref);
  vec4 c = shadow_gather(local, vec3((first + vec2(0, 2)) * inv, layer), ref);
  vec4 d = shadow_gather(local, vec3((first + vec2(2, 2)) * inv, layer), ref);
  vec2 lo = 1.0 - f, hi = f;
  float top = (a.w * lo.x + a.z + b.w + b.z * hi.x) * lo.y;
  float upper = a.x * lo.x + a.y + b.x + b.y * hi.x;
  float lower = c.w * lo.x + c.z + d.w + d.z * hi.x;
  float bottom = (c.x * lo.x + c.y + d.x + d.y * hi.x) * hi.y;
  return (top + upper + lower + bottom) / 9.0;
}

float cascade_sample(int c, vec3 p, vec3 n, float nl) {
  vec3 q = p + n * frame.cascade_texel[c] * CASCADE_NORMAL_OFFSET * (1.0 - nl);
  vec4 clip = frame.cascades[c] * vec4(q, 1.0);
  vec3 ndc = clip.xyz / clip.w;
  vec2 suv = vec2(ndc.x * 0.5 + 0.5, 0.5 - ndc.y * 0.5);
  if (any(lessThan(suv, vec2(0.0))) || any(greaterThan(suv, vec2(1.0))) || ndc.z > 1.0) return 1.0;
  vec2 size = vec2(textureSize(sampler2DArrayShadow(shadow_map, shadow_sampler), 0).xy);
  return shadow_taps(false, size, suv, float(c), ndc.z - 0.0005);
}

float sun_shadow(vec3 p, vec3 n, float nl, float depth) {
  if (!READS_SUN_SHADOWS || frame.sun_dir.w < 0.5) return 1.0;
  int c = 0;
  for (int i = 0; i < 3; ++i) c += depth > frame.cascade_far[i] ? 1 : 0;
  if (depth > frame.cascade_far[c]) return 1.0;
  float start = c == 0 ? 0.0 : frame.cascade_far[c - 1];
  float band = (frame.cascade_far[c] - start) * CASCADE_BAND;
  float fade = clamp((depth - (frame.cascade_far[c] - band)) / max(band, 1e-6), 0.0, 1.0);
  // Past the last cascade's band the light fades to unshadowed.
  int last = fade > 0.0 && c < 3 ? c + 1 : c;
  // A loop rather than a branch for the next cascade: a device that runs a
  // group of pixels in step takes both sides of a branch, but leaves a loop
  // once none of them has a cascade left to read.
  float s = 1.0, next = 1.0;
  int k = c;
  do {
    float read = cascade_sample(k, p, n, nl);
    if (k == c) s = read; else next = read;
    ++k;
  } while (k <= last);
  return fade > 0.0 ? mix(s, next, fade) : s;
}

float local_shadow(GpuLight light, vec3 p, vec3 n, vec3 l, float dist) {
  int layer = max(int(light.inner.y), 0);
  if (light.color_kind.w < 0.5) {
    vec3 d = p - light.pos_range.xyz;
    vec3 a = abs(d);
    int axis = (a.x >= a.y && a.x >= a.z) ? 0 : (a.y >= a.z ? 1 : 2);
    layer += axis * 2 + (d[axis] < 0.0 ? 1 : 0);
  }
  ivec3 size = textureSize(sampler2DArrayShadow(light_shadow_map, shadow_sampler), 0);
  layer = min(layer, min(size.z, light_views.length()) - 1);
  float texel = 2.0 * dist * light.inner.z / float(size.x);
  float nl = clamp(dot(n, l), 0.0, 1.0);
  float s = sqrt(1.0 - nl * nl);
  vec3 q = p + n * texel * (0.75 + 1.5 * s) + l * texel * 0.75;
  vec4 clip = light_views[layer] * vec4(q, 1.0);
  if (clip.w <= 0.0) return 1.0;
  vec3 ndc = clip.xyz / clip.w;
  vec2 suv = vec2(ndc.x * 0.5 + 0.5, 0.5 - ndc.y * 0.5);
  if (any(lessThan(suv, vec2(0.0))) || any(greaterThan(suv, vec2(1.0))) || ndc.z > 1.0) return 1.0;
  return shadow_taps(true, vec2(size.xy), suv, float(layer), ndc.z);
}

vec3 sky_along(vec3 d) {
  vec3 c = mix(frame.sky_horizon.rgb, frame.sky_zenith.rgb, pow(max(d.y, 0.0), 0.45));
  return mix(c, frame.ground.rgb * 0.6, clamp(-d.y * 4.0, 0.0, 1.0));
}

// Probe light of one cascade at p along n and along r, from the eight
// probes around it weighted by distance and by how much they face the
// surface; a: how far inside the cascade p lies (fading over its last two
// cells).
struct GiLight {
  vec4 along_n;
  vec4 along_r;
};

GiLight gi_cascade(int c, vec3 p, vec3 n, vec3 r) {
  vec4 g = c == 0 ? frame.gi0 : frame.gi1;
  float s = g.w;
  vec3 dims = vec3(GI_X, GI_Y, GI_Z);
  vec3 local = (p + n * s * 0.25 - g.xyz) / max(s, 1e-30);
  // Outside the cascade it gives no light: its probes are not read (the
  // view's far ground lies outside the fine cascade, so pixels there skip
  // it for the coarse one).
  bool outside = s <= 0.0 || any(lessThan(local, vec3(0.0))) || any(greaterThan(local, dims - 1.0));
  if (outside) return GiLight(vec4(0.0), vec4(0.0));
  vec3 base = clamp(min(floor(local), dims - 2.0), vec3(0.0), dims - 2.0);
  vec3 f = local - base;
  vec3 sum_n = vec3(0.0), sum_r = vec3(0.0);
  float weights = 0.0;
  // Each probe's texel and its way from p are the first probe's, one cell on along each axis it steps.
  ivec3 first_texel = ivec3(base) + ivec3(0, 0, c * int(GI_Z));
  vec3 to_first = g.xyz + base * s - p;
  for (int k = 0; k < 8; ++k) {
    ivec3 corner = ivec3(k & 1, (k >> 1) & 1, (k >> 2) & 1);
    vec3 o = vec3(corner);
    ivec3 texel = first_texel + corner;
    uvec4 probe = texelFetch(usampler3D(probes, probe_sampler), texel, 0);
    uint scale_byte = (probe.y >> 16) & 0xffu;
    float unit = uintBitsToFloat((scale_byte << 20) + (112u << 23)) / 127.0;
    float counts = scale_byte != 0u ? 1.0 : 0.0;
    // The signed bytes, low to high, by shifting each to the top and back.
    ivec4 bytes = ivec4(probe);
    vec3 mean = vec3(unpackHalf2x16(probe.x), unpackHalf2x16(probe.y).x);
    vec3 red = vec3(bytes.y >> 24, (bytes.z << 24) >> 24, (bytes.z << 16) >> 24) * unit;
    vec3 green = vec3((bytes.z << 8) >> 24, bytes.z >> 24, (bytes.w << 24) >> 24) * unit;
    vec3 blue = vec3((bytes.w << 16) >> 24, (bytes.w << 8) >> 24, bytes.w >> 24) * unit;
    vec3 t = mix(1.0 - f, f, o);
    vec3 to = to_first + o * s;
    float far2 = dot(to, to);
    float facing = far2 > 1e-12 ? dot(to, n) * inversesqrt(far2) * 0.5 + 0.5 : 1.0;
    float w = t.x * t.y * t.z * (facing * facing + 0.05) * counts;
    sum_n += max(mean + vec3(dot(red, n), dot(green, n), dot(blue, n)), vec3(0.0)) * w;
    sum_r += max(mean + vec3(dot(red, r), dot(green, r), dot(blue, r)), vec3(0.0)) * w;
    weights += w;
  }
  if (weights < 1e-4) return GiLight(vec4(0.0), vec4(0.0));
  vec3 edge = min(local, dims - 1.0 - local);
  float cover = clamp(min(edge.x, min(edge.y, edge.z)) * 0.5, 0.0, 1.0);
  return GiLight(vec4(sum_n / weights, cover), vec4(sum_r / weights, cover));
}

vec4 gi_blend(vec4 near_light, vec4 far_light) {
  if (far_light.a <= 0.0) return near_light;
  return vec4(mix(far_light.rgb, near_light.rgb, near_light.a), max(far_light.a, near_light.a));
}

void main() {
  vec4 base_texel = texture(sampler2D(base_tex, mat_sampler), uv);
  vec4 normal_texel = texture(sampler2D(normal_tex, mat_sampler), uv);
  vec4 mr_texel = texture(sampler2D(mr_tex, mat_sampler), uv);
  vec4 emissive_texel = texture(sampler2D(emissive_tex, mat_sampler), uv);
  vec4 occlusion_texel = texture(sampler2D(occlusion_tex, mat_sampler), uv);
  uint flags = material_flags();

  vec3 n = dot(world_normal, world_normal) < 1e-12 ? vec3(0.0, 1.0, 0.0) : normalize(world_normal);
  if (!gl_FrontFacing) n = -n;
  vec3 dpdx = dFdx(world_pos), dpdy = dFdy(world_pos);
  vec2 duvdx = dFdx(uv), duvdy = dFdy(uv);
  if ((flags & MAT_NORMAL_MAP) != 0u) {
    vec3 m = normal_texel.xyz * 2.0 - 1.0;
    m.xy *= material.extra.x;
    m = dot(m, m) > 1e-12 ? normalize(m) : vec3(0.0, 0.0, 1.0);
    vec3 c1 = cross(dpdy, n), c2 = cross(n, dpdx);
    vec3 t = c1 * duvdx.x + c2 * duvdy.x;
    vec3 b = -(c1 * duvdx.y + c2 * duvdy.y);
    float big = max(dot(t, t), dot(b, b));
    if (big >= 1e-20) {
      float inv = inversesqrt(big);
      vec3 bent = t * inv * m.x + b * inv * m.y + n * m.z;
      n = dot(bent, bent) > 1e-12 ? normalize(bent) : n;
    }
  }
  vec3 dndx = dFdx(n), dndy = dFdy(n);
  float spread = min(2.0 * SPEC_AA_VARIANCE * (dot(dndx, dndx) + dot(dndy, dndy)), SPEC_AA_MAX);

  vec4 base = material.base_color * base_texel;
  vec3 albedo = base.rgb * color;
  if ((flags & MAT_MASK) != 0u && base.a < material.params.z) discard;
  if (frame.view_mode.x > 0.5) albedo = vec3(0.5);

  float roughness = material.params.y, metallic = material.params.x;
  if ((flags & MAT_FROM_ENTITY) != 0u) {
    roughness = inst_params.y;
    metallic = inst_params.z;
  }
  roughness = clamp(roughness * mr_texel.g, 0.045, 1.0);
  metallic = clamp(metallic * mr_texel.b, 0.0, 1.0);
  float occlusion = mix(1.0, occlusion_texel.r, material.emissive.w);

  float wet = frame.weather.x * smoothstep(0.5, 0.9, n.y);
  albedo *= mix(1.0, 0.6, wet);
  roughness = max(mix(roughness, roughness * 0.3, wet), 0.045);
  float r2 = roughness * roughness;
  roughness = sqrt(sqrt(clamp(r2 * r2 + spread, 0.0, 1.0)));

  vec3 cam = frame.camera_pos.xyz;
  vec3 v = normalize(cam - world_pos);
  vec3 l = frame.sun_dir.xyz;
  vec3 f0 = mix(vec3(0.04), albedo, metallic);
  float depth = -(frame.view * vec4(world_pos, 1.0)).z;
  float nl_sun = max(dot(n, l), 0.0);
  vec3 direct = brdf(n, v, l, albedo, f0, roughness, metallic) * frame.sun_color.rgb *
                sun_shadow(world_pos, n, nl_sun, depth);

  if (READS_LIGHTS && frame.cluster.w >= 0.5) {
    vec2 pixel = gl_FragCoord.xy + frame.view_origin.xy;
    uint col = min(uint(pixel.x / frame.cluster.x), GRID_X - 1u);
    uint row = min(uint(pixel.y / frame.cluster.y), GRID_Y - 1u);
    float sl = clamp(log(max(depth, Z_NEAR) / Z_NEAR) * frame.cluster.z, 0.0, float(GRID_Z - 1u));
    uint cell = uint(sl) * GRID_X * GRID_Y + row * GRID_X + col;
    uvec2 run = cells[cell];
    for (uint i = 0u; i < run.y; ++i) {
      GpuLight light = lights[light_index[run.x + i]];
      vec3 to_light = light.pos_range.xyz - world_pos;
      float dist2 = dot(to_light, to_light);
      float range = light.pos_range.w;
      if (dist2 >= range * range) continue;
      float dist = max(sqrt(dist2), 0.0001);
      vec3 ll = to_light / dist;
      float x = dist / range;
      float window = clamp(1.0 - x * x * x * x, 0.0, 1.0);
      float atten = window * window / (dist2 + 1.0);
      if (light.color_kind.w > 0.5) {
        float t = clamp((dot(-ll, light.dir_outer.xyz) - light.dir_outer.w) /
                            max(light.inner.x - light.dir_outer.w, 0.0001), 0.0, 1.0);
        atten *= smoothstep(0.0, 1.0, t);
      }
      float visible = 1.0;
      if (light.inner.y >= 0.0 && atten > 0.0 && dot(n, ll) > 0.0) visible = local_shadow(light, world_pos, n, ll, dist);
      direct += brdf(n, v, ll, albedo, f0, roughness, metallic) * light.color_kind.rgb * atten * visible;
    }
  }

  vec3 hemi = mix(frame.ground.rgb, frame.sky_zenith.rgb, n.y * 0.5 + 0.5) * frame.fog.w;
  vec3 r = reflect(-v, n);
  vec3 env = mix(sky_along(r) * frame.fog.w, hemi, roughness);
  float g = frame.gi_params.x;
  if (READS_PROBES && g > 0.0) {
    // Where the fine cascade covers the point wholly the blend takes it
    // alone, so the coarse one is not read (a loop, as for the sun's
    // cascades, so that pixels run in step skip it too).
    GiLight near_light = GiLight(vec4(0.0), vec4(0.0)), far_light = near_light;
    int k = 0;
    do {
      GiLight read = gi_cascade(k, world_pos, n, r);
      if (k == 0) near_light = read; else far_light = read;
      ++k;
    } while (k == 1 && near_light.along_n.a < 1.0);
    vec4 gd = gi_blend(near_light.along_n, far_light.along_n);
    vec4 gs = gi_blend(near_light.along_r, far_light.along_r);
    float seen = clamp(luminance(gd.rgb) / max(luminance(hemi), 0.001), 0.0, 1.0);
    env = mix(env, mix(sky_along(r) * frame.fog.w * seen, gs.rgb, roughness), gs.a * g);
    hemi = mix(hemi, gd.rgb, gd.a * g);
  }
  float nv = max(dot(n, v), 0.0001);
  vec4 q = roughness * vec4(-1.0, -0.0275, -0.572, 0.022) + vec4(1.0, 0.0425, 1.04, -0.04);
  float a004 = min(q.x * q.x, exp2(-9.28 * nv)) * q.x + q.y;
  vec2 ab = vec2(-1.04, 1.04) * a004 + q.zw;
  vec3 fe = f0 * ab.x + ab.y;
  vec3 ambient = (albedo * (1.0 - metallic) * hemi + env * fe) * occlusion;
  vec3 emission = material.emissive.rgb * emissive_texel.rgb + albedo * inst_params.x;

  vec3 result = finite_color(direct + ambient + emission);
  float f = 1.0 - exp(-fog_tau(cam, world_pos));
  result = mix(result, fog_inscatter(-v), f);
  result = clamp(finite_color(result), 0.0, HDR_MAX);
  out_color = vec4(result, (flags & MAT_BLEND) != 0u ? base.a : 1.0);
}
#endif
)";

// Writes depth only, from the view_proj of the bound frame block, so that block must hold the
// light's matrix rather than the camera's. Sharing place_instance_vertex with the mesh pass lets a
// shadow sway with its caster, provided both blocks carry the same wind values. fs_main serves
// masked and blended materials: a base alpha of 0.8 times a texel alpha of 0.5 is 0.4, which a
// cutoff of 0.5 discards, so a blended surface casts a hard-edged shadow. fs_solid touches only
// set 0 and can therefore be drawn without a material set bound.
const char* const kShadow = R"(
#ifdef vs_main
layout(location = 0) out vec2 uv;
void main() {
  place_instance_vertex();
  uv = in_uv;
#ifdef PICKS_LAYER
  // A pass over all the layers of an array: each draw goes to the layer its
  // frame names.
  gl_Layer = int(frame.view_mode.y);
#endif
}
#endif

#ifdef fs_main
layout(location = 0) in vec2 uv;
void main() {
  float a = material.base_color.a * texture(sampler2D(base_tex, mat_sampler), uv).a;
  uint flags = material_flags();
  if ((flags & (MAT_MASK | MAT_BLEND)) != 0u && a < material.params.z) discard;
}
#endif

#ifdef fs_solid
layout(location = 0) in vec2 uv;
// Solid casters read no material; this never-taken discard keeps a real
// fragment stage, which some drivers run faster than none. A CPU device
// runs it for every fragment and takes the depth-only path without it, so
// its pipeline is made with the discard left out.
layout(constant_id = 0) const bool KEEPS_DISCARD = true;
void main() {
  if (KEEPS_DISCARD && frame.view_mode.w < -1e30) discard;
}
#endif
)";

// Each particle is an instance of six vertices taken from CORNERS, with no vertex buffer;
// gl_InstanceIndex counts from the draw's first instance, so a draw can start anywhere in the
// particle buffer. A stretched particle trails behind its position: size 0.2 and stretch length 1
// make a quad from 0.1 ahead to 1.1 behind. When the stretch is tiny or points at the camera, the
// cross product has no usable direction, so the spinning camera-facing quad is used instead of
// normalizing a zero vector. Fog fades additive particles through alpha, since mixing in fog
// colour would add light; the others blend toward it.
const char* const kParticle = R"(
layout(std430, set = 0, binding = 2) readonly buffer ParticleBlock { GpuParticle particles[]; };

#ifdef vs_main
layout(location = 0) out vec2 corner;
layout(location = 1) out vec4 color;
layout(location = 2) out vec3 world;
layout(location = 3) out float additive;
const vec2 CORNERS[6] = vec2[6](vec2(-1, -1), vec2(1, -1), vec2(1, 1), vec2(-1, -1), vec2(1, 1), vec2(-1, 1));
void main() {
  GpuParticle p = particles[gl_InstanceIndex];
  vec2 c = CORNERS[gl_VertexIndex % 6];
  float half_size = p.pos_size.w * 0.5;
  vec3 pos = p.pos_size.xyz;
  vec3 right = vec3(frame.view[0][0], frame.view[1][0], frame.view[2][0]);
  vec3 up = vec3(frame.view[0][1], frame.view[1][1], frame.view[2][1]);
  vec3 stretch = p.stretch.xyz;
  float len = length(stretch);
  vec3 side = cross(stretch, frame.camera_pos.xyz - pos);
  vec3 at;
  if (len > 0.0001 && length(side) > 0.000001) {
    vec3 axis = stretch / len;
    side = normalize(side);
    vec3 centre = pos - axis * (len * 0.5);
    at = centre + side * (c.x * half_size) + axis * (c.y * (half_size + len * 0.5));
  } else {
    float cs = cos(p.spin.x), sn = sin(p.spin.x);
    vec3 r = right * cs + up * sn;
    vec3 u = up * cs - right * sn;
    at = pos + (r * c.x + u * c.y) * half_size;
  }
  corner = c;
  color = p.color;
  world = at;
  additive = p.spin.y;
  gl_Position = to_clip(frame.view_proj * vec4(at, 1.0));
}
#endif

#ifdef fs_main
layout(location = 0) in vec2 corner;
layout(location = 1) in vec4 color;
layout(location = 2) in vec3 world;
layout(location = 3) in float additive;
layout(location = 0) out vec4 out_color;
void main() {
  float r2 = dot(corner, corner);
  if (r2 >= 1.0) discard;
  float soft = (1.0 - r2) * (1.0 - r2);
  vec3 cam = frame.camera_pos.xyz;
  float f = 1.0 - exp(-fog_tau(cam, world));
  vec3 rgb = clamp(color.rgb, 0.0, 1000.0);
  float alpha = color.a * soft;
  if (additive > 0.5) {
    alpha *= 1.0 - f;
  } else {
    rgb = mix(rgb, fog_inscatter(normalize(world - cam)), f);
  }
  out_color = vec4(rgb, clamp(alpha, 0.0, 1.0));
}
#endif
)";

// Takes its positions from place_instance_vertex, so the wires sway exactly as the lit mesh does
// and stay on its surface. The colour is the instance's own, pulled 60% toward white and then
// scaled by 0.8: pure red becomes (0.8, 0.48, 0.48) and black becomes 0.48 grey, so dark instances
// still show. Neither the vertex tint nor the material set is read, and no light or fog is
// applied.
const char* const kWire = R"(
#ifdef vs_main
layout(location = 0) out vec3 color;
void main() {
  InstanceVertex v = place_instance_vertex();
  color = mix(v.inst.color.rgb, vec3(1.0), 0.6) * 0.8;
}
#endif

#ifdef fs_main
layout(location = 0) in vec3 color;
layout(location = 0) out vec4 out_color;
void main() { out_color = vec4(color, 1.0); }
#endif
)";

// Vertices are pulled from the line buffer by gl_VertexIndex, so no vertex input is declared, and
// the colour is interpolated between a line's two ends. Only clip.z is scaled, not w, so the line
// keeps its place on screen: with the near plane at 0.1, a point 10 away goes from depth 0.01 to
// 0.01001. The scaling has to come before the division by w, and a point right at the near plane
// is pushed past depth 1 and clipped. Colour and alpha pass through without fog or clamping.
const char* const kLines = R"(
layout(std430, set = 0, binding = 3) readonly buffer LineBlock { LineVertex line_points[]; };

#ifdef vs_main
layout(location = 0) out vec4 color;
void main() {
  LineVertex p = line_points[gl_VertexIndex];
  vec4 clip = frame.view_proj * vec4(p.pos.xyz, 1.0);
  // With reversed depth this moves the line 0.1% toward the camera, so it
  // does not flicker through the surface it lies on.
  clip.z *= 1.001;
  color = p.color;
  gl_Position = to_clip(clip);
}
#endif

#ifdef fs_main
layout(location = 0) in vec4 color;
layout(location = 0) out vec4 out_color;
void main() { out_color = color; }
#endif
)";

}  // namespace

// The start shared by all the scene shaders, built anew on each call. GLSL allows nothing but
// white space and comments ahead of the version line, so that line has to stay first, and
// scene_shader_texts counts on these exact opening characters when it adds to the layered shader.
// New constants belong after it and before the pieces that use them.
std::string scene_shader_prelude() {
  // The light grid has 16 * 9 * 24 = 3456 cells, the last being 23 * 144 + 8 * 16 + 15 = 3455. The
  // probe grid has 32 * 16 * 32 probes a cascade, and cascade 1 begins 32 texels along z. These
  // sizes are written out as literals, so the code that fills the cells and probes must use the
  // same ones, or the shader reads the wrong entries. Slices grow with the logarithm of depth over
  // Z_NEAR, and a depth below 0.1 falls in slice 0.
  std::string text =
      "#version 450\n"
      "const uint GRID_X = 16u;\n"
      "const uint GRID_Y = 9u;\n"
      "const uint GRID_Z = 24u;\n"
      "const float Z_NEAR = 0.1;\n"
      "const uint GI_X = 32u;\n"
      "const uint GI_Y = 16u;\n"
      "const uint GI_Z = 32u;\n";
  // The share of a cascade's depth range, at its far end, over which sun_shadow blends into the
  // next cascade. With a value of 0.1 and a cascade from 10 to 30, the band is 2 deep: the blend
  // starts at 28, and at depth 29 both cascades count half. The number comes from the C++
  // constant, so both sides change together. For floating-point values std::to_string writes six
  // decimals, so finer digits do not reach the shader.
  text += "const float CASCADE_BAND = " + std::to_string(kCascadeBlendBand) + ";\n";
  // How many shadow texels cascade_sample moves a point along its normal before looking it up,
  // scaled by one minus the cosine to the sun. A surface facing the sun is not moved; with a texel
  // of 0.05, a value of 2 and a cosine of 0.25, the shift is 0.05 * 2 * 0.75 = 0.075. A larger
  // value hides more self-shadowing on slanted surfaces but lets shadows drift away from their
  // casters.
  text += "const float CASCADE_NORMAL_OFFSET = " + std::to_string(kCascadeNormalOffset) + ";\n";
  // The record structs must come before the shared block, which declares buffers of FrameUniforms
  // and GpuInstance; the pass bodies also take GpuLight, GpuParticle and LineVertex from here. The
  // CPU writes these records as raw bytes, so their fields must match the C++ side in order and
  // padding: std140 rules for the uniform block, std430 for the storage buffers.
  text += kSceneRecordsGlsl;
  // The fog here has a closed form, so no ray is marched. Density falls with height, and fog_tau
  // integrates it along the ray: with density 0.01, falloff 0.1, the camera at the base height and
  // a point 100 away and 10 higher, x is 1, the depth is about 0.632 and the fog covers about 47%.
  // For a nearly level ray a series replaces (1 - exp(-x)) / x, which would become 0 / 0. The
  // clamps at 40 keep the exponentials within float range. No fog means a depth of 0.
  text += kSharedBlock;
  return text;
}

// The order is part of the contract: kLayeredShadowShader is an index into this table, and
// scene_shader_texts returns its results in the same order. The flag says whether the body calls
// place_instance_vertex, which stays undeclared without it; the sky, particles and lines make
// their own vertices and leave it false. kShadow stands here twice, once for passes over a single
// layer and once for a pass over a whole array, and only the place in the table tells the two
// apart. A new entry also needs the array's count raised.
const std::array<SceneShaderText, 7> kSceneShaders = {{
    {"sky.glsl", kSky, false},
    {"mesh.glsl", kMesh, true},
    {"shadow.glsl", kShadow, true},
    {"particle.glsl", kParticle, false},
    {"wire.glsl", kWire, true},
    {"lines.glsl", kLines, false},
    {"shadow_layered.glsl", kShadow, true},
}};

// Gives one text per table entry, with text i belonging to kSceneShaders[i]. The strings own their
// characters, so a caller may keep or move them freely, and every call assembles them again.
std::vector<ShaderText> scene_shader_texts() {
  const std::string prelude = scene_shader_prelude();
  std::vector<ShaderText> texts;
  // Has to iterate by reference: the test for the layered shader compares addresses within the
  // table, and a copied element would never match.
  for (const SceneShaderText& shader : kSceneShaders) {
    // Starts from a fresh copy of the prelude, so the change made to the layered shader's head
    // does not reach the shaders after it.
    std::string text = prelude + "\n";
    // Tells the layered entry by its address, since it shares its source with the plain shadow
    // shader. The extension line cannot simply be appended: GLSL wants it ahead of any ordinary
    // code, and the prelude's constants begin straight after the version line. So the first 13
    // characters are replaced by the same version line with the extension and the define behind
    // it. The extension lets a vertex stage write gl_Layer, and "require" makes compilation fail
    // where it is not supported. If the prelude's version line changes, both strings here must
    // change with it.
    if (&shader == &kSceneShaders[kLayeredShadowShader])
      text.replace(0, std::string_view("#version 450\n").size(),
                   "#version 450\n#extension GL_ARB_shader_viewport_layer_array : require\n#define PICKS_LAYER\n");
    // Goes between the prelude, whose instance and slot buffers it reads, and the body, whose main
    // calls it. With a first instance of 4, the draw's second instance has index 5; if slot 5
    // holds 12, the record is instances[12], so several draws can share one record. The call also
    // writes gl_Position. Sway grows with height above the instance's origin: amount 1, wind speed
    // 5, height 2 and a full gust lean the vertex 0.2 units, while anything at or below the origin
    // stays put.
    if (shader.instanced) text += kInstanceVertex;
    // No text defines vs_main, fs_main or fs_solid itself, so whoever compiles it must define
    // exactly one of them for each stage: with none there is no main function, and with two there
    // would be two. The whole text, shared bindings included, is the same for all its stages,
    // which keeps their binding numbers in agreement.
    texts.push_back({shader.name, text + shader.source});
  }
  return texts;
}

}  // namespace hv::render

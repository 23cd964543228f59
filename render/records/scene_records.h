#pragma once
// The records the scene shaders and the CPU share through uniform and
// storage buffers. Every field is a whole 16-byte vector or a matrix of
// four (column by column), so std140 and std430 add no padding and the
// GLSL declarations below read the same bytes. The particle record is the
// one the simulation makes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/particles/gather.h"

namespace hv::render {

using Vec4f = std::array<float, 4>;
using Mat4f = std::array<float, 16>;  // column by column

// The per-view uniform of every scene shader (set 0, binding 0).
struct FrameUniforms {
  Mat4f view_proj;      // world to clip for the view being drawn
  Mat4f inv_view_proj;
  Mat4f view;           // its rows give the camera's right and up for sprites
  std::array<Mat4f, 4> cascades;  // world to clip of the sun cascades
  Vec4f cascade_far;    // view depth where each cascade ends
  Vec4f cascade_texel;  // world size of one shadow texel per cascade
  Vec4f camera_pos;     // w: time in seconds
  Vec4f sun_dir;        // toward the sun; w 1 when sun shadows are on
  Vec4f sun_color;      // colour times intensity
  Vec4f sky_zenith;
  Vec4f sky_horizon;
  Vec4f ground;
  Vec4f fog;            // x density, w ambient strength
  Vec4f cluster;        // xy tile size in pixels, z depth-slice scale, w light count
  Vec4f gi0;            // probe cascade 0: first probe position, w spacing
  Vec4f gi1;
  Vec4f gi_params;      // x strength; 0 when off or before the first probes
  Vec4f sun_true;       // where the sun is; w 1 for the atmosphere sky
  Vec4f moon;           // toward the moon; w lit share
  Vec4f night;          // night glow; w star visibility
  Vec4f sun_disc;       // disc colour; w sunlight entering the atmosphere
  Vec4f clouds;         // x coverage, y density, zw drift
  Vec4f weather;        // x wetness, z haze, w overcast
  Vec4f fog_h;          // x height of the base density, y falloff per metre, z sun glow
  Vec4f fog_color;      // w 1 when set (else the horizon colour)
  Vec4f wind;           // xy direction toward (x, z), z speed in m/s, w time
  Vec4f view_mode;      // x: 0 lit, 1 lighting only, 2 wireframe, 3 collision
  // xy: the pixel of the view's whole picture that the target's first pixel
  // shows, where only a part of the picture is drawn (the cluster grid
  // covers the whole picture)
  Vec4f view_origin;
};

// One drawn instance (set 0, binding 1).
struct GpuInstance {
  Mat4f model{};   // model to world; column 3 the translation
  Vec4f color{};   // linear rgb; a unused
  Vec4f params{};  // x emissive, y roughness, z metallic, w sway (wind bend)
  bool operator==(const GpuInstance&) const = default;
};
static_assert(sizeof(GpuInstance) == 96, "the shaders' Instance record is 96 bytes");

// The instances as the draws see them: draw slot k (the shaders' instance
// index, set 0 binding 4) shows instances[slots[k]]. An entity drawn by
// several passes or views has one record and a slot in each, so a frame
// writes each record once and the passes' lists only indices.
struct SlotInstances {
  std::span<const GpuInstance> instances;
  std::span<const uint32_t> slots;  // each below instances.size()
  size_t size() const { return slots.size(); }
  const GpuInstance& operator[](size_t slot) const { return instances[slots[slot]]; }
};

using engine::GpuParticle;  // set 0, binding 2

// One debug-line point (set 0, binding 3); two make a line.
struct LineVertex {
  Vec4f pos;
  Vec4f color;  // linear rgba
  bool operator==(const LineVertex&) const = default;
};

// A point or spot light of the cluster grid (set 2, binding 2 of the mesh pass).
struct GpuLight {
  Vec4f pos_range;   // w range
  Vec4f color_kind;  // colour times intensity; w 0 point, 1 spot
  Vec4f dir_outer;   // spot direction; w cosine of the outer angle
  Vec4f inner;       // x cosine of the inner angle, y first shadow layer or -1, z tan(half shadow fov)
};

static_assert(sizeof(FrameUniforms) == 832);
static_assert(offsetof(FrameUniforms, inv_view_proj) == 64 && offsetof(FrameUniforms, view) == 128);
static_assert(offsetof(FrameUniforms, cascades) == 192 && offsetof(FrameUniforms, cascade_far) == 448);
static_assert(offsetof(FrameUniforms, cascade_texel) == 464 && offsetof(FrameUniforms, camera_pos) == 480);
static_assert(offsetof(FrameUniforms, sun_dir) == 496 && offsetof(FrameUniforms, sun_color) == 512);
static_assert(offsetof(FrameUniforms, sky_zenith) == 528 && offsetof(FrameUniforms, sky_horizon) == 544);
static_assert(offsetof(FrameUniforms, ground) == 560 && offsetof(FrameUniforms, fog) == 576);
static_assert(offsetof(FrameUniforms, cluster) == 592 && offsetof(FrameUniforms, gi0) == 608);
static_assert(offsetof(FrameUniforms, gi1) == 624 && offsetof(FrameUniforms, gi_params) == 640);
static_assert(offsetof(FrameUniforms, sun_true) == 656 && offsetof(FrameUniforms, moon) == 672);
static_assert(offsetof(FrameUniforms, night) == 688 && offsetof(FrameUniforms, sun_disc) == 704);
static_assert(offsetof(FrameUniforms, clouds) == 720 && offsetof(FrameUniforms, weather) == 736);
static_assert(offsetof(FrameUniforms, fog_h) == 752 && offsetof(FrameUniforms, fog_color) == 768);
static_assert(offsetof(FrameUniforms, wind) == 784 && offsetof(FrameUniforms, view_mode) == 800);
static_assert(offsetof(FrameUniforms, view_origin) == 816);
static_assert(sizeof(GpuInstance) == 96);
static_assert(offsetof(GpuInstance, color) == 64 && offsetof(GpuInstance, params) == 80);
static_assert(sizeof(GpuParticle) == 64);
static_assert(offsetof(GpuParticle, color) == 16 && offsetof(GpuParticle, spin) == 32 &&
              offsetof(GpuParticle, stretch) == 48);
static_assert(sizeof(LineVertex) == 32 && offsetof(LineVertex, color) == 16);
static_assert(sizeof(GpuLight) == 64);
static_assert(offsetof(GpuLight, color_kind) == 16 && offsetof(GpuLight, dir_outer) == 32 &&
              offsetof(GpuLight, inner) == 48);

// The same records as GLSL declarations, for the scene shaders to start
// with; the field order is the one above.
inline constexpr const char* kSceneRecordsGlsl = R"(
struct FrameUniforms {
  mat4 view_proj;
  mat4 inv_view_proj;
  mat4 view;
  mat4 cascades[4];
  vec4 cascade_far;
  vec4 cascade_texel;
  vec4 camera_pos;
  vec4 sun_dir;
  vec4 sun_color;
  vec4 sky_zenith;
  vec4 sky_horizon;
  vec4 ground;
  vec4 fog;
  vec4 cluster;
  vec4 gi0;
  vec4 gi1;
  vec4 gi_params;
  vec4 sun_true;
  vec4 moon;
  vec4 night;
  vec4 sun_disc;
  vec4 clouds;
  vec4 weather;
  vec4 fog_h;
  vec4 fog_color;
  vec4 wind;
  vec4 view_mode;
  vec4 view_origin;
};
struct GpuInstance {
  mat4 model;
  vec4 color;
  vec4 params;
};
struct GpuParticle {
  vec4 pos_size;
  vec4 color;
  vec4 spin;
  vec4 stretch;
};
struct LineVertex {
  vec4 pos;
  vec4 color;
};
struct GpuLight {
  vec4 pos_range;
  vec4 color_kind;
  vec4 dir_outer;
  vec4 inner;
};
)";

}  // namespace hv::render

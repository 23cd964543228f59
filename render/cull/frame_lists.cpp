/*
 * Fills the frame's light and particle lists and turns debug lines into coloured vertices. Lights
 * go from the entity numbers in `lit` through their cull flags to one FrameLight each, filed for
 * the camera, the global illumination or both. Particles are split by blend, and the blended part
 * alone is sorted by distance. The code keeps no state between calls; append_lines adds to the
 * list it is given, whereas the fills start afresh.
 */
#include "render/cull/frame_lists.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "engine/physics/pose_math.h"

namespace hv::render {

namespace {

// The float's bits made into an integer that sorts in the total order of
// floats: negative values flipped whole, positive ones above them.
std::int32_t total_order_key(float value) {
  const auto bits = std::bit_cast<std::int32_t>(value);
  // For a negative value the shifts give 0x7FFFFFFF, which reverses the order of the lower 31
  // bits; otherwise they give 0. So -0.0 (0x80000000) becomes -1, just below +0.0 at 0, and a NaN
  // gets a fixed place too, which keeps the sort's comparison consistent.
  return bits ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
}

std::int32_t particle_distance_key(const GpuParticle& p, engine::Vec3 camera) {
  const engine::Vec3 d = engine::Vec3{p.pos_size[0], p.pos_size[1], p.pos_size[2]} - camera;
  return total_order_key(engine::dot(d, d));
}

bool is_additive(const GpuParticle& p) { return p.spin[1] > 0.5f; }

}  // namespace

bool light_casts_shadows(const InstanceLight& light) {
  if (light.shadows == engine::kShadowsNotGiven) return light.kind == engine::kLightSpot;
  return light.shadows == engine::kShadowsOn;
}

FrameLight frame_light(const FrameInstance& e, const InstanceLight& l) {
  FrameLight out;
  out.kind = l.kind;
  out.inner_angle = l.inner_angle;
  out.angle = l.angle;
  out.shadow.state = light_casts_shadows(l) ? kShadowWanted : kShadowNone;
  out.position = {e.position.x, e.position.y, e.position.z};
  const engine::Vec3 forward = engine::rotate(e.rotation, engine::Vec3{0, 0, -1});
  out.direction = {forward.x, forward.y, forward.z};
  out.color = {l.color.x, l.color.y, l.color.z};
  out.intensity = l.intensity;
  out.range = l.range;
  return out;
}

void fill_frame_lights(InstanceView entities, std::span<const CullResult> results,
                       std::span<const std::uint32_t> lit, DrawList& out) {
  out.lights.clear();
  out.gi_lights.clear();
  const std::size_t n = std::min(entities.instances.size(), results.size());
  for (const std::uint32_t i : lit) {
    if (i >= n) continue;
    const std::uint8_t flags = results[i].flags;
    if (!(flags & (kCullLight | kCullGiLight))) continue;
    const FrameInstance& e = entities.instances[i];
    const InstanceLight* l = light_of(e, entities.lights);
    if (!l) continue;
    // Built once, because an entity with both flags goes into both lists.
    const FrameLight light = frame_light(e, *l);
    if (flags & kCullLight) out.lights.push_back(light);
    if (flags & kCullGiLight) out.gi_lights.push_back(light);
  }
}

void sort_particles_near_last(std::span<GpuParticle> particles, engine::Vec3 camera) {
  std::stable_sort(particles.begin(), particles.end(), [&](const GpuParticle& a, const GpuParticle& b) {
    return particle_distance_key(a, camera) > particle_distance_key(b, camera);
  });
}

void fill_particles(std::span<const GpuParticle> particles, engine::Vec3 camera, DrawList& out) {
  out.particles.clear();
  out.particle_ranges.clear();
  for (const GpuParticle& p : particles)
    if (!is_additive(p)) out.particles.push_back(p);
  // Taken while the list holds just the blended particles: it is the length of the first range and
  // the start of the additive one. With 5 blended and 3 additive particles the ranges are {0, 5,
  // 0} and {5, 3, 1}.
  const auto blended = static_cast<std::uint32_t>(out.particles.size());
  sort_particles_near_last(out.particles, camera);
  for (const GpuParticle& p : particles)
    if (is_additive(p)) out.particles.push_back(p);
  const auto additive = static_cast<std::uint32_t>(out.particles.size()) - blended;
  if (blended > 0) out.particle_ranges.push_back({0, blended, 0});
  if (additive > 0) out.particle_ranges.push_back({blended, additive, 1});
}

void append_lines(std::vector<LineVertex>& list, std::span<const engine::DebugLine> lines) {
  list.reserve(list.size() + lines.size() * 2);
  for (const engine::DebugLine& l : lines) {
    list.push_back({{l.a.x, l.a.y, l.a.z, 1}, l.color});
    list.push_back({{l.b.x, l.b.y, l.b.z, 1}, l.color});
  }
}

}  // namespace hv::render

#pragma once
// The draw list's lists beside the instances: the local lights the cull
// marked and the particles in drawing order; and the debug lines that the
// overlays draw. Each fill empties its lists first and keeps their storage.

#include <span>
#include <vector>

#include "engine/math/vec.h"
#include "engine/physics/debug_line.h"
#include "render/cull/frame_cull.h"

namespace hv::render {

// A light's own setting, or when it has none: spot lights cast shadows,
// point lights do not.
bool light_casts_shadows(const InstanceLight& light);

// The local light of one entity, shining from its place; its shadow is
// wanted or not, the layers are assigned later.
FrameLight frame_light(const FrameInstance& entity, const InstanceLight& light);

// `lights` and `gi_lights` of `out`: the entities whose cull result marks
// them as a light in view or near enough for the global illumination, in
// entity order. `results` has one entry per entity; `lit` names the
// entities whose results have either bit, in order.
void fill_frame_lights(InstanceView entities, std::span<const CullResult> results,
                       std::span<const std::uint32_t> lit, DrawList& out);

// Farthest from the camera first, by squared distance in the total order
// of floats (NaN sorts as the largest of its sign); equal distances keep
// their order.
void sort_particles_near_last(std::span<GpuParticle> particles, engine::Vec3 camera);

// `particles` and `particle_ranges` of `out`: the alpha-blended particles
// (spin.y at most 0.5) sorted near last, then the additive ones as they
// come; one range for each blend that has any.
void fill_particles(std::span<const GpuParticle> particles, engine::Vec3 camera, DrawList& out);

// Two points a line, in order.
void append_lines(std::vector<LineVertex>& list, std::span<const engine::DebugLine> lines);

}  // namespace hv::render

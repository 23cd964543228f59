#pragma once
// The drawing side's record of one entity, filled from the world's record
// at the end of each tick by the one extraction (instance_extraction.h).
// The cull reads it eight at a time: the fields it tests lie in three
// 16-byte rows (position and scale, scale with mesh and material, then
// sway, flags, light and pick id), and the fill reads the rest with the
// loads the asserts below name. Lights are few, so each instance only
// names its light in the frame's list of them.

#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/math/vec.h"
#include "engine/world/entity_record.h"

namespace hv::render {

inline constexpr std::uint32_t kInstanceVisible = 1;      // drawn at all
// Part of the land the terrain made: a pick stops on it and names nothing.
inline constexpr std::uint32_t kInstanceLand = 2;
inline constexpr std::uint32_t kNoInstanceLight = ~0u;    // an instance with no light

// An entity's light: colour, intensity, range, cones, its shadow setting
// and kind, as the world keeps it; it shines from its instance's place.
using InstanceLight = engine::EntityLight;

// Every field is set by the extraction; the defaults are only a blank.
struct FrameInstance {
  engine::Vec3 position;
  engine::Vec3 scale{1, 1, 1};
  std::uint32_t mesh = 0;      // 0 is the built-in cube
  std::uint32_t material = 0;  // 0: the mesh's own materials
  engine::Quat rotation;
  engine::Vec3 color;          // linear RGB tint
  float emissive = 0;
  float roughness = 0;
  float metallic = 0;
  float sway = 0;              // wind bend, held to 0..1 where it is drawn
  std::uint32_t flags = kInstanceVisible;
  std::uint32_t light = kNoInstanceLight;  // its place in the frame's lights
  // Names the entity to whoever picks or outlines what is drawn; 0 names none.
  std::uint32_t pick_id = 0;

  bool operator==(const FrameInstance&) const = default;
};

static_assert(sizeof(FrameInstance) == 88);
static_assert(offsetof(FrameInstance, scale) == 12 && offsetof(FrameInstance, mesh) == 24 &&
              offsetof(FrameInstance, material) == 28);
static_assert(offsetof(FrameInstance, rotation) == 32 && offsetof(FrameInstance, color) == 48 &&
              offsetof(FrameInstance, emissive) == 60);
static_assert(offsetof(FrameInstance, roughness) == 64 && offsetof(FrameInstance, metallic) == 68 &&
              offsetof(FrameInstance, sway) == 72);
static_assert(offsetof(FrameInstance, flags) == 76 && offsetof(FrameInstance, light) == 80 &&
              offsetof(FrameInstance, pick_id) == 84);

// A frame's instances with the lights they name.
struct InstanceView {
  std::span<const FrameInstance> instances;
  std::span<const InstanceLight> lights;
};

// The instance's light among the frame's, or none (also for a place beyond
// the list).
inline const InstanceLight* light_of(const FrameInstance& instance, std::span<const InstanceLight> lights) {
  return instance.light < lights.size() ? &lights[instance.light] : nullptr;
}

}  // namespace hv::render

#pragma once
// The core state of one entity, stored densely in the entity table. Moved
// and copied whole; it owns no heap data.

#include <cstdint>

#include "engine/math/vec.h"
#include "platform/core/result.h"

namespace hv::engine {

struct EntityDesc;
struct AssetNames;

// Names one entity of one engine: the first is 1, 0 names none, and an id
// is never given out twice by the same engine.
using EntityId = uint64_t;

enum class ShapeKind : uint8_t { Auto = 0, Box = 1, Sphere = 2, Capsule = 3, Cylinder = 4, Mesh = 5 };
enum class BodyKind : uint8_t { None = 0, Static = 1, Dynamic = 2, Kinematic = 3, Character = 4 };

inline constexpr uint8_t kLightPoint = 0;
inline constexpr uint8_t kLightSpot = 1;
inline constexpr uint8_t kNoLight = 2;
inline constexpr uint8_t kShadowsOff = 0;
inline constexpr uint8_t kShadowsOn = 1;
inline constexpr uint8_t kShadowsNotGiven = 2;

struct EntityLight {
  Vec3 color;             // linear RGB
  float intensity = 0;
  float range = 0;
  float angle = 0;        // spot cone, radians
  float inner_angle = 0;  // spot inner cone, radians
  uint8_t shadows = 0;    // kShadowsOff, kShadowsOn or kShadowsNotGiven
  uint8_t kind = kNoLight;
  bool operator==(const EntityLight&) const = default;
};

// The light that `light: true`, or light settings on an entity without a
// light, start from.
inline constexpr EntityLight kDefaultLight{
    {1, 1, 1}, 10.0f, 10.0f, 0.5235988f, 0.418879f, kShadowsNotGiven, kLightPoint};

// A default-constructed record holds the start values of a new entity: a
// grey unit cube at the origin, no body, no light, visible.
struct EntityRecord {
  float mass = 0;          // 0: not given
  float friction = 0.6f;
  float bounce = 0;
  ShapeKind shape = ShapeKind::Auto;
  BodyKind body = BodyKind::None;
  bool sensor = false;
  bool lock_rotation = false;
  EntityLight light;
  Quat rotation;
  Vec3 position;
  Vec3 scale{1, 1, 1};
  uint32_t mesh = 0;       // 0 is the built-in cube
  Vec3 color{0.7f, 0.7f, 0.7f};  // linear RGB tint
  float emissive = 0;
  float roughness = 0.6f;
  float metallic = 0;
  float sway = 0;
  uint32_t material = 0;   // 0 is "mesh": the mesh's own colours
  uint32_t tag = 0;
  bool visible = true;
  // Made by the terrain (a tile of the land, its water, a scattered copy),
  // never by the scene: what the editor picks, edits and saves leaves it be.
  bool terrain_made = false;

  // A new record from a description (entity_build.cpp); pure.
  static Result<EntityRecord> from_desc(const EntityDesc& desc, const AssetNames& names);

  bool operator==(const EntityRecord&) const = default;
};

}  // namespace hv::engine

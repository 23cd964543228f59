#pragma once
// The flat record the editor's gizmo and inspector work from, read from an
// entity in its JSON form. Lenient: a member that is missing or of the
// wrong kind takes its default, which is a new entity's; only `id` is
// required.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/assets/asset_names.h"
#include "engine/world/entity_record.h"
#include "json/value/value.h"

namespace hv::engine {

// An sRGB colour as its three bytes, as the colour text gave them.
using Rgb8 = std::array<uint8_t, 3>;

// The start values of a new entity, which the snapshot's defaults are read
// from, so that a member left out means what it means to the engine.
inline constexpr EntityRecord kNewEntity{};

// The bytes the engine's JSON writes for a linear colour.
Rgb8 rgb8_of(Vec3 linear);
// An angle as the engine's JSON writes it: degrees, rounded to thousandths.
float shown_degrees(float radians);
// A rotation as the engine's JSON writes it: degrees about each axis.
std::array<float, 3> shown_rotation(Quat rotation);

struct EntitySnapshot {
  std::string name;
  std::string mesh{kBuiltinMeshNames[kNewEntity.mesh]};
  std::string material{kMeshMaterialName};
  std::string script;
  std::string prefab;
  bool light_is_spot = kDefaultLight.kind == kLightSpot;
  float light_intensity = kDefaultLight.intensity;
  float light_range = kDefaultLight.range;
  float light_angle = shown_degrees(kDefaultLight.angle);
  float light_inner_angle = shown_degrees(kDefaultLight.inner_angle);
  Rgb8 light_color = rgb8_of(kDefaultLight.color);
  uint8_t light_shadows = kNoLight;  // 0 off, 1 on, 2 no light
  EntityId id = 0;
  uint64_t body = static_cast<uint64_t>(kNewEntity.body);    // index into kBodyNames
  uint64_t shape = static_cast<uint64_t>(kNewEntity.shape);  // index into kShapeNames
  std::array<float, 3> position{kNewEntity.position.x, kNewEntity.position.y, kNewEntity.position.z};
  std::array<float, 3> rotation = shown_rotation(kNewEntity.rotation);  // degrees
  std::array<float, 3> scale{kNewEntity.scale.x, kNewEntity.scale.y, kNewEntity.scale.z};
  float emissive = kNewEntity.emissive;
  float roughness = kNewEntity.roughness;
  float metallic = kNewEntity.metallic;
  float sway = kNewEntity.sway;
  uint32_t tag = kNewEntity.tag;  // whole numbers only, as the engine holds it
  float mass = kNewEntity.mass;
  float friction = kNewEntity.friction;
  float bounce = kNewEntity.bounce;
  bool sensor = kNewEntity.sensor;
  bool lock_rotation = kNewEntity.lock_rotation;
  bool visible = kNewEntity.visible;
  Rgb8 color = rgb8_of(kNewEntity.color);
  bool operator==(const EntitySnapshot&) const = default;
};

// "#rrggbb" with white space around and any number of leading '#'; none
// for any other text (three-digit ones included).
std::optional<Rgb8> color_from_hex_text(std::string_view text);

// Nothing when the value is not an object or its `id` is not an unsigned
// integer.
std::optional<EntitySnapshot> entity_snapshot_from_json(const json::Value& value);

}  // namespace hv::engine

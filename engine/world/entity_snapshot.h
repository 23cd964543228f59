#pragma once
// The flat record the editor's gizmo and inspector work from, read from an
// entity in its JSON form, and the table of its editable fields: each row
// says the field's JSON key, the record's member, how it is edited (its
// type, range and speed), its label and its section. Reading, the editor's
// diff and the inspector's rows all go by the table, so an editable field
// is one row (beside its member). Lenient: a member that is missing or of
// the wrong kind takes its default, which is a new entity's; only `id` is
// required.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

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

// The inspector's sections, in their order; Header rows sit above them.
enum class FieldSection : uint8_t { Header, Transform, Surface, Light, Physics, Gameplay };

// The project list a text field picks from; None edits the text itself.
enum class FieldList : uint8_t { None, Meshes, Materials, Scripts };

// The member a field edits, whose type says how: a text, a number, a whole
// number (edited as a number, rounded), three numbers, a colour, a switch
// (or a choice of two when the row has choices), a choice by index, and the
// light's shadows (on, off, or no light).
using FieldMember =
    std::variant<std::string EntitySnapshot::*, float EntitySnapshot::*, uint32_t EntitySnapshot::*,
                 std::array<float, 3> EntitySnapshot::*, Rgb8 EntitySnapshot::*, bool EntitySnapshot::*,
                 uint64_t EntitySnapshot::*, uint8_t EntitySnapshot::*>;

struct EntityField {
  std::string_view key;  // in the entity's JSON; inside "light" for a light field
  std::string_view label;
  std::string_view name;  // the widget's accessible name
  FieldSection section = FieldSection::Header;
  FieldMember member;
  float speed = 0;  // a number's drag speed
  std::optional<std::pair<float, float>> range;
  std::span<const std::string_view> choices;
  std::string_view widget_id;  // a drop-down's
  std::string_view tooltip;
  FieldList list = FieldList::None;
  bool light = false;       // a member of the entity's light
  bool spot_only = false;   // only a spot light has it
  bool look = false;        // shown in the short Look section too
  bool needs_body = false;  // shown only while the entity has a physics body
  bool empty_is_null = false;  // an empty text is written null (takes it off)
  bool number_for_all = false;  // one number in the JSON stands for all three
};

// The editable fields, in the inspector's order.
std::span<const EntityField> entity_fields();

// "#rrggbb" with white space around and any number of leading '#'; none
// for any other text (three-digit ones included).
std::optional<Rgb8> color_from_hex_text(std::string_view text);

// Nothing when the value is not an object or its `id` is not an unsigned
// integer.
std::optional<EntitySnapshot> entity_snapshot_from_json(const json::Value& value);

}  // namespace hv::engine

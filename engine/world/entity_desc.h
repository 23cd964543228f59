#pragma once
// The one record that describes an entity in data: scene lines, prefabs,
// commands and scripts all fill it. Every field may be unset; the builder of
// entity records supplies the defaults and checks names and ranges. Its JSON
// readers and writers are in engine/desc/entity_desc_json.h.

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/math/color.h"
#include "engine/world/component_fields.h"
#include "engine/world/light_field.h"
#include "json/value/value.h"

namespace hv::engine {

struct AssetNames;
struct EntityRecord;

// One factor for all three axes, or x, y, z.
using ScaleDesc = std::variant<float, std::array<float, 3>>;

struct EntityDesc {
  std::optional<std::string> name;
  std::optional<std::string> mesh;
  std::optional<std::array<float, 3>> position;
  std::optional<std::array<float, 3>> rotation;  // degrees [pitch, yaw, roll]
  std::optional<ScaleDesc> scale;
  std::optional<Color> color;
  std::optional<float> emissive;
  std::optional<float> roughness;
  std::optional<float> metallic;
  std::optional<float> sway;
  std::optional<std::string> material;
  std::optional<bool> visible;
  std::optional<uint32_t> tag;
  std::optional<std::string> body;
  std::optional<std::string> shape;
  std::optional<float> mass;
  std::optional<float> friction;
  std::optional<float> bounce;
  std::optional<bool> sensor;
  std::optional<bool> lock_rotation;
  std::optional<LightField> light;
  std::optional<std::string> script;
  std::optional<std::map<std::string, json::Value>> vars;  // kept unchanged
  std::optional<bool> ground;
  std::optional<std::map<std::string, double>> stats;
  std::optional<std::vector<EffectEntry>> effects;
  std::optional<ParticlesField> particles;
  std::optional<NavField> nav;
  std::optional<AiField> ai;
  std::optional<AnimField> anim;
  std::optional<MotionField> motion;
  std::optional<AttachField> attach;
  std::optional<std::string> prefab;

  // The core fields of an entity, rounded as entity JSON shows them; no
  // component block (engine/world/entity_json.cpp).
  static EntityDesc from_record(std::string_view name, const EntityRecord& record, const AssetNames& names);

  bool operator==(const EntityDesc&) const = default;
};

}  // namespace hv::engine

#include "engine/world/entity_json.h"

#include <array>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>

#include "engine/math/rotation.h"
#include "engine/world/entity_build.h"
#include "json/text/numbers.h"

namespace hv::engine {
namespace {

// A mesh or material as entity JSON names it: its name in the table, or "#"
// and the id when the id has none.
struct AssetLabel {
  std::string_view name;  // empty: "#<id>"
  uint32_t id = 0;

  std::string text() const { return name.empty() ? "#" + std::to_string(id) : std::string(name); }
};

AssetLabel label_of(const NameTable& table, uint32_t id) {
  if (id < table.names.size() && !table.names[id].empty()) return {table.names[id], id};
  return {{}, id};
}

struct ShownLight {
  bool spot = false;
  std::array<char, 7> color{};
  float intensity = 0;
  float range = 0;
  float angle = 0;        // degrees; spot lights only
  float inner_angle = 0;  // degrees; spot lights only
  bool shadows = false;
};

ShownLight shown_light(const EntityLight& light) {
  ShownLight s;
  s.spot = light.kind == kLightSpot;
  s.color = color_to_rgb8_chars(light.color);
  s.intensity = round3(light.intensity);
  s.range = round3(light.range);
  if (s.spot) {
    s.angle = round3(light.angle * kRadToDeg);
    s.inner_angle = round3(light.inner_angle * kRadToDeg);
  }
  s.shadows = light.shadows == kShadowsNotGiven ? s.spot : light.shadows == kShadowsOn;
  return s;
}

// An entity's core state as its JSON shows it. Every rule of the form
// (which members appear, rounding, names) lives here; the description and
// the two writers below only carry it over. Holds views into the record's
// name and the asset names, so it lives only as long as the call.
struct ShownEntity {
  std::string_view name;  // empty: no member
  AssetLabel mesh;
  std::array<float, 3> position{};
  std::array<float, 3> rotation{};
  std::array<float, 3> scale{};
  bool uniform_scale = false;  // written as one number, scale[0]
  std::array<char, 7> color{};
  float emissive = 0;
  float roughness = 0;
  float metallic = 0;
  std::optional<float> sway;
  std::optional<AssetLabel> material;
  bool visible = true;
  uint32_t tag = 0;
  // Body members: all empty or unset when there is no body.
  std::string_view body;
  std::string_view shape;
  std::optional<float> mass;
  std::optional<float> friction;
  std::optional<float> bounce;
  bool sensor = false;
  bool lock_rotation = false;
  std::optional<ShownLight> light;
  bool terrain_made = false;  // written only when set
};

ShownEntity shown_entity(std::string_view name, const EntityRecord& r, const AssetNames& names) {
  ShownEntity e;
  e.name = name;
  e.mesh = label_of(names.meshes, r.mesh);
  e.position = {round3(r.position.x), round3(r.position.y), round3(r.position.z)};
  e.rotation = quat_to_euler_degrees(r.rotation);
  // Compared before rounding: a scale that differs anywhere stays per axis.
  e.uniform_scale = r.scale.x == r.scale.y && r.scale.y == r.scale.z;
  e.scale = {round3(r.scale.x), round3(r.scale.y), round3(r.scale.z)};
  e.color = color_to_rgb8_chars(r.color);
  e.emissive = round3(r.emissive);
  e.roughness = round3(r.roughness);
  e.metallic = round3(r.metallic);
  if (r.sway != 0) e.sway = round3(r.sway);
  if (r.material != 0) e.material = label_of(names.materials, r.material);
  e.visible = r.visible;
  e.tag = r.tag;
  if (r.body != BodyKind::None) {
    e.body = kBodyNames[static_cast<size_t>(r.body)];
    if (r.shape != ShapeKind::Auto) e.shape = kShapeNames[static_cast<size_t>(r.shape)];
    if (r.mass != 0) e.mass = round3(r.mass);
    if (r.friction != 0.6f) e.friction = round3(r.friction);
    if (r.bounce != 0) e.bounce = round3(r.bounce);
    e.sensor = r.sensor;
    e.lock_rotation = r.lock_rotation;
  }
  if (r.light.kind != kNoLight) e.light = shown_light(r.light);
  e.terrain_made = r.terrain_made;
  return e;
}

LightSettings light_settings(const ShownLight& l) {
  LightSettings s;
  s.type = std::string(kLightTypeNames[l.spot ? 1 : 0]);
  s.color = std::string(l.color.data(), l.color.size());
  s.intensity = l.intensity;
  s.range = l.range;
  if (l.spot) {
    s.angle = l.angle;
    s.inner_angle = l.inner_angle;
  }
  s.shadows = l.shadows;
  return s;
}

// The light object; members in byte order of their names.
template <class Out>
void write_light(Out& out, const ShownLight& l) {
  out.begin_object();
  if (l.spot) out.key("angle").number(l.angle);
  out.key("color").chars(l.color);
  if (l.spot) out.key("inner_angle").number(l.inner_angle);
  out.key("intensity").number(l.intensity);
  out.key("range").number(l.range);
  out.key("shadows").boolean(l.shadows);
  out.key("type").text(kLightTypeNames[l.spot ? 1 : 0]);
  out.end_object();
}

// Writes the entity object to `out`, a sink of JSON events (ValueOut
// below). Members go in byte order of their names. A number that is
// not finite is left out with its key at the top level, as the description
// writer does, and written as null inside arrays and the light object.
template <class Out>
void write_entity(Out& out, EntityId id, const ShownEntity& e) {
  auto number = [&](std::string_view key, float v) {
    if (std::isfinite(v)) out.key(key).number(v);
  };
  auto optional = [&](std::string_view key, const std::optional<float>& v) {
    if (v) number(key, *v);
  };
  auto triple = [&](std::string_view key, const std::array<float, 3>& v) {
    out.key(key);
    out.begin_array();
    for (float c : v) out.number(c);
    out.end_array();
  };
  out.begin_object();
  if (!e.body.empty()) out.key("body").text(e.body);
  optional("bounce", e.bounce);
  out.key("color").chars(e.color);
  number("emissive", e.emissive);
  optional("friction", e.friction);
  out.key("id").integer(id);
  if (e.light) {
    out.key("light");
    write_light(out, *e.light);
  }
  if (e.lock_rotation) out.key("lock_rotation").boolean(true);
  optional("mass", e.mass);
  if (e.material) out.key("material").label(*e.material);
  out.key("mesh").label(e.mesh);
  number("metallic", e.metallic);
  if (!e.name.empty()) out.key("name").text(e.name);
  triple("position", e.position);
  triple("rotation", e.rotation);
  number("roughness", e.roughness);
  if (e.uniform_scale) number("scale", e.scale[0]);
  else triple("scale", e.scale);
  if (e.sensor) out.key("sensor").boolean(true);
  if (!e.shape.empty()) out.key("shape").text(e.shape);
  optional("sway", e.sway);
  out.key("tag").integer(e.tag);
  // Marks the land's own entities, so that a reader can leave them be.
  if (e.terrain_made) out.key("terra").boolean(true);
  out.key("visible").boolean(e.visible);
  out.end_object();
}

// A json::Value tree. The entity object nests at most two levels deep.
class ValueOut {
 public:
  json::Value take() { return std::move(root_); }

  void begin_object() { open(json::Value::object()); }
  void end_object() { --depth_; }
  void begin_array() { open(json::Value::array()); }
  void end_array() { --depth_; }
  ValueOut& key(std::string_view k) {
    key_ = k;
    return *this;
  }
  void number(float v) { put(std::isfinite(v) ? json::Value(v) : json::Value()); }
  void integer(uint64_t v) { put(json::Value(v)); }
  void boolean(bool v) { put(json::Value(v)); }
  void text(std::string_view s) { put(json::Value(s)); }
  void chars(const std::array<char, 7>& c) { put(json::Value(std::string_view(c.data(), c.size()))); }
  void label(const AssetLabel& l) { put(l.name.empty() ? json::Value(l.text()) : json::Value(l.name)); }

 private:
  json::Value& put(json::Value v) {
    if (depth_ == 0) return root_ = std::move(v);
    json::Value& parent = *open_[depth_ - 1];
    return parent.is_array() ? parent.push_back(std::move(v)) : parent.set(key_, std::move(v));
  }
  void open(json::Value v) {
    // A container's slot stays put while it is open: its parent grows only
    // after it is closed.
    json::Value* slot = &put(std::move(v));
    open_[depth_++] = slot;
  }

  json::Value root_;
  std::array<json::Value*, 4> open_{};
  size_t depth_ = 0;
  std::string_view key_;
};

}  // namespace

EntityDesc EntityDesc::from_record(std::string_view name, const EntityRecord& r, const AssetNames& names) {
  const ShownEntity e = shown_entity(name, r, names);
  EntityDesc d;
  if (!e.name.empty()) d.name = std::string(e.name);
  d.mesh = e.mesh.text();
  d.position = e.position;
  d.rotation = e.rotation;
  if (e.uniform_scale) d.scale = ScaleDesc(e.scale[0]);
  else d.scale = ScaleDesc(e.scale);
  d.color = std::string(e.color.data(), e.color.size());
  d.emissive = e.emissive;
  d.roughness = e.roughness;
  d.metallic = e.metallic;
  d.sway = e.sway;
  if (e.material) d.material = e.material->text();
  d.visible = e.visible;
  d.tag = e.tag;
  if (!e.body.empty()) d.body = std::string(e.body);
  if (!e.shape.empty()) d.shape = std::string(e.shape);
  d.mass = e.mass;
  d.friction = e.friction;
  d.bounce = e.bounce;
  if (e.sensor) d.sensor = true;
  if (e.lock_rotation) d.lock_rotation = true;
  if (e.light) d.light = LightField(light_settings(*e.light));
  return d;
}

json::Value entity_state_to_json(EntityId id, std::string_view name, const EntityRecord& record,
                                 const AssetNames& names) {
  ValueOut out;
  write_entity(out, id, shown_entity(name, record, names));
  return out.take();
}

}  // namespace hv::engine

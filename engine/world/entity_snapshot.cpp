#include "engine/world/entity_snapshot.h"

#include <limits>
#include <span>
#include <string_view>

#include "engine/math/color.h"
#include "engine/math/rotation.h"
#include "engine/world/entity_build.h"

namespace hv::engine {
namespace {

void take_text(const json::Value& obj, std::string_view key, std::string& out) {
  const json::Value* v = obj.find(key);
  if (v && v->is_string()) out = std::string(v->as_string());
}

void take_float(const json::Value& obj, std::string_view key, float& out) {
  const json::Value* v = obj.find(key);
  if (v && v->is_number()) out = static_cast<float>(v->as_double());
}

void take_bool(const json::Value& obj, std::string_view key, bool& out) {
  const json::Value* v = obj.find(key);
  if (v && v->is_bool()) out = v->as_bool();
}

std::optional<std::array<float, 3>> number_triple(const json::Value& v) {
  if (!v.is_array() || v.size() != 3) return std::nullopt;
  std::array<float, 3> out{};
  for (size_t i = 0; i < 3; ++i) {
    if (!v[i].is_number()) return std::nullopt;
    out[i] = static_cast<float>(v[i].as_double());
  }
  return out;
}

void take_triple(const json::Value& obj, std::string_view key, std::array<float, 3>& out) {
  const json::Value* v = obj.find(key);
  if (!v) return;
  if (auto t = number_triple(*v)) out = *t;
}

template <size_t N>
uint64_t name_index(const json::Value& obj, std::string_view key, const std::string_view (&names)[N]) {
  const json::Value* v = obj.find(key);
  if (!v || !v->is_string()) return 0;
  for (size_t i = 0; i < N; ++i)
    if (names[i] == v->as_string()) return i;
  return 0;
}

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

Rgb8 colour_bytes(const json::Value* v, Rgb8 fallback) {
  if (!v || !v->is_string()) return fallback;
  return color_from_hex_text(v->as_string()).value_or(fallback);
}

// A whole number from 0 to 4294967295, written as an integer or not.
uint32_t tag_of(const json::Value* v) {
  if (!v || !v->is_number()) return 0;
  const double d = v->as_double();
  if (v->kind() == json::Kind::PosInt) {
    const uint64_t u = v->number().u;
    return u <= std::numeric_limits<uint32_t>::max() ? static_cast<uint32_t>(u) : 0;
  }
  if (d >= 0 && d <= std::numeric_limits<uint32_t>::max() && d == static_cast<double>(static_cast<uint64_t>(d)))
    return static_cast<uint32_t>(d);
  return 0;
}

}  // namespace

std::optional<Rgb8> color_from_hex_text(std::string_view s) {
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  while (!s.empty() && s.front() == '#') s.remove_prefix(1);
  if (s.size() != 6) return std::nullopt;
  Rgb8 out{};
  for (size_t i = 0; i < 3; ++i) {
    int hi = hex(s[2 * i]), lo = hex(s[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out[i] = static_cast<uint8_t>(hi * 16 + lo);
  }
  return out;
}

Rgb8 rgb8_of(Vec3 linear) { return {linear_to_srgb8(linear.x), linear_to_srgb8(linear.y), linear_to_srgb8(linear.z)}; }

float shown_degrees(float radians) { return round3(radians * kRadToDeg); }

std::array<float, 3> shown_rotation(Quat rotation) { return quat_to_euler_degrees(rotation); }

std::optional<EntitySnapshot> entity_snapshot_from_json(const json::Value& value) {
  if (!value.is_object()) return std::nullopt;
  const json::Value* id = value.find("id");
  if (!id || id->kind() != json::Kind::PosInt) return std::nullopt;

  EntitySnapshot s;
  s.id = id->number().u;
  take_text(value, "name", s.name);
  take_text(value, "mesh", s.mesh);
  take_text(value, "material", s.material);
  take_text(value, "script", s.script);
  take_text(value, "prefab", s.prefab);

  const json::Value* light = value.find("light");
  if (light && light->is_object()) {
    const json::Value* type = light->find("type");
    s.light_is_spot = type && type->is_string() && type->as_string() == "spot";
    take_float(*light, "intensity", s.light_intensity);
    take_float(*light, "range", s.light_range);
    take_float(*light, "angle", s.light_angle);
    take_float(*light, "inner_angle", s.light_inner_angle);
    s.light_color = colour_bytes(light->find("color"), s.light_color);
    const json::Value* shadows = light->find("shadows");
    if (shadows && shadows->is_bool()) s.light_shadows = shadows->as_bool() ? kShadowsOn : kShadowsOff;
    else s.light_shadows = s.light_is_spot ? kShadowsOn : kShadowsOff;
  }

  s.body = name_index(value, "body", kBodyNames);
  s.shape = name_index(value, "shape", kShapeNames);
  take_triple(value, "position", s.position);
  take_triple(value, "rotation", s.rotation);
  if (const json::Value* scale = value.find("scale")) {
    if (scale->is_number()) {
      const float f = static_cast<float>(scale->as_double());
      s.scale = {f, f, f};
    } else if (auto t = number_triple(*scale)) {
      s.scale = *t;
    }
  }
  take_float(value, "emissive", s.emissive);
  take_float(value, "roughness", s.roughness);
  take_float(value, "metallic", s.metallic);
  take_float(value, "sway", s.sway);
  s.tag = tag_of(value.find("tag"));
  take_float(value, "mass", s.mass);
  take_float(value, "friction", s.friction);
  take_float(value, "bounce", s.bounce);
  take_bool(value, "sensor", s.sensor);
  take_bool(value, "lock_rotation", s.lock_rotation);
  take_bool(value, "visible", s.visible);
  s.color = colour_bytes(value.find("color"), s.color);
  return s;
}

}  // namespace hv::engine

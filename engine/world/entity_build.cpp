#include "engine/world/entity_build.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>

#include "engine/math/rotation.h"

namespace hv::engine {
namespace {

std::string joined_names(std::span<const std::string_view> names) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) out += ", ";
    out += names[i];
  }
  return out;
}

std::optional<uint8_t> index_of(std::span<const std::string_view> names, std::string_view name) {
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return static_cast<uint8_t>(i);
  return std::nullopt;
}

// clamp(v, lo, hi) that lets NaN through, as the values' other readers do.
float clamp_keep_nan(float v, float lo, float hi) {
  if (std::isnan(v)) return v;
  return std::clamp(v, lo, hi);
}

}  // namespace

Status apply_light_settings(const LightSettings& s, EntityLight& light) {
  if (s.type) {
    auto kind = index_of(kLightTypeNames, *s.type);
    if (!kind) return fail("unknown light type " + *s.type + "; use " + joined_names(kLightTypeNames));
    light.kind = *kind;
  }
  if (s.color) {
    auto c = resolve_color(*s.color);
    if (!c) return std::unexpected(c.error());
    light.color = *c;
  }
  if (s.intensity) light.intensity = std::fmax(*s.intensity, 0.0f);
  if (s.range) light.range = *s.range > 0.01f ? *s.range : 0.01f;
  float inner = light.inner_angle;
  if (s.angle) {
    light.angle = clamp_keep_nan(*s.angle, 1.0f, 89.0f) * kDegToRad;
    inner = s.inner_angle ? std::fmax(*s.inner_angle, 0.0f) * kDegToRad : light.angle * 0.8f;
  } else if (s.inner_angle) {
    inner = std::fmax(*s.inner_angle, 0.0f) * kDegToRad;
  }
  // The inner cone never exceeds the outer one; an outer angle that is not
  // a number leaves the inner one as computed.
  light.inner_angle = std::fmin(inner, light.angle);
  if (s.shadows) light.shadows = *s.shadows ? kShadowsOn : kShadowsOff;
  return {};
}

Status apply_light_field(const LightField& field, EntityLight& light) {
  if (const bool* on = std::get_if<bool>(&field)) {
    if (!*on) light.kind = kNoLight;
    else if (light.kind == kNoLight) light = kDefaultLight;
    return {};
  }
  EntityLight next = light.kind == kNoLight ? kDefaultLight : light;
  if (auto ok = apply_light_settings(std::get<LightSettings>(field), next); !ok) return ok;
  light = next;
  return {};
}

Status resolve_entity_assets(const EntityDesc& d, EntityRecord& r, const AssetNames& names) {
  if (d.mesh) {
    auto id = names.find_mesh(*d.mesh);
    if (!id) {
      std::string known;
      for (const std::string& n : names.meshes.names) {
        if (n.empty()) continue;
        if (!known.empty()) known += ", ";
        known += n;
      }
      return fail("unknown mesh " + *d.mesh + "; known: " + known);
    }
    r.mesh = *id;
  }
  if (d.position) r.position = {(*d.position)[0], (*d.position)[1], (*d.position)[2]};
  if (d.rotation) r.rotation = quat_from_euler_degrees(*d.rotation);
  if (d.scale) {
    if (const float* s = std::get_if<float>(&*d.scale)) r.scale = {*s, *s, *s};
    else {
      const auto& v = std::get<std::array<float, 3>>(*d.scale);
      r.scale = {v[0], v[1], v[2]};
    }
  }
  if (d.color) {
    auto c = resolve_color(*d.color);
    if (!c) return std::unexpected(c.error());
    r.color = *c;
  }
  if (d.emissive) r.emissive = std::fmax(*d.emissive, 0.0f);
  if (d.roughness) r.roughness = clamp_keep_nan(*d.roughness, 0, 1);
  if (d.metallic) r.metallic = clamp_keep_nan(*d.metallic, 0, 1);
  if (d.sway) r.sway = clamp_keep_nan(*d.sway, 0, 1);
  if (d.material) {
    auto id = names.resolve_material(*d.material);
    if (!id) return std::unexpected(id.error());
    r.material = *id;
  }
  if (d.visible) r.visible = *d.visible;
  if (d.tag) r.tag = *d.tag;
  if (d.body) {
    auto kind = index_of(kBodyNames, *d.body);
    if (!kind) return fail("unknown body " + *d.body + "; use " + joined_names(kBodyNames));
    r.body = static_cast<BodyKind>(*kind);
  }
  if (d.shape) {
    auto kind = index_of(kShapeNames, *d.shape);
    if (!kind) return fail("unknown shape " + *d.shape + "; use " + joined_names(kShapeNames));
    r.shape = static_cast<ShapeKind>(*kind);
  }
  if (d.mass) r.mass = std::fmax(*d.mass, 0.0f);
  if (d.friction) r.friction = std::fmax(*d.friction, 0.0f);
  if (d.bounce) r.bounce = clamp_keep_nan(*d.bounce, 0, 1);
  if (d.sensor) r.sensor = *d.sensor;
  if (d.lock_rotation) r.lock_rotation = *d.lock_rotation;
  if (d.light) return apply_light_field(*d.light, r.light);
  return {};
}

Result<EntityRecord> EntityRecord::from_desc(const EntityDesc& desc, const AssetNames& names) {
  EntityRecord record;
  if (auto ok = resolve_entity_assets(desc, record, names); !ok) return std::unexpected(ok.error());
  if (!desc.color) {
    const auto& list = names.meshes.names;
    std::string_view mesh_name =
        record.mesh < list.size() && !list[record.mesh].empty() ? std::string_view(list[record.mesh]) : "cube";
    if (!is_primitive_mesh_name(mesh_name)) record.color = {1, 1, 1};
  }
  return record;
}

}  // namespace hv::engine

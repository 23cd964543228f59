/*
 * Turns the JSON arguments of commands into points, number pairs and entity ids, and writes
 * points, entities and lookup errors back as JSON or text. Number arrays are read through one
 * shared template, and the readers that know their key put it in front of its message. Where a
 * result is optional, an empty one means there is nothing to work on, while a failure means the
 * argument is wrong. The engine and the entity table are only read here.
 */
#include "engine/commands/arg_helpers.h"

#include <cmath>

#include "engine/core/engine.h"
#include "engine/desc/number_forms.h"
#include "engine/math/rotation.h"
#include "engine/terrain/ground.h"
#include "engine/terrain/terrain.h"
#include "engine/text/name_list.h"
#include "engine/world/entity_table.h"
#include "json/names/suggest.h"
#include "json/read/messages.h"
#include "json/read/read.h"
#include "platform/text/quote.h"

namespace hv::engine {
namespace {

// Reads a T and, on failure, hands the reader's message to suggest_name before returning it. Only
// the message is carried over into the new error.
template <class T>
Result<T> read_passed_through_hint(const json::Value& value) {
  Result<T> r = json::read<T>(value);
  if (!r) return fail(json::suggest_name(r.error().message));
  return r;
}

}  // namespace

Result<Vec3> read_vec3_arg(const json::Value& value) {
  Result<std::array<float, 3>> r = read_passed_through_hint<std::array<float, 3>>(value);
  if (!r) return std::unexpected(r.error());
  return Vec3{(*r)[0], (*r)[1], (*r)[2]};
}

// Succeeds only when the terrain has a description: both branches test terrain.desc before they
// return any point, even an empty one. Callers may therefore read it after a success.
Result<std::optional<Vec3>> terrain_point_arg(const Engine& engine, const json::Value& args) {
  using Point = std::optional<Vec3>;
  if (!args.is_object()) return fail("give x and z, or from and dir");
  const Terrain& terrain = engine.terrain;
  const json::Value* x = args.find("x");
  const json::Value* z = args.find("z");
  // Two numbers here win over a ray given as well. If either is missing or not a number, the ray
  // is tried instead, so {"x": 1, "z": "2"} ends in the "give x and z" message.
  if (x && z && x->is_number() && z->is_number()) {
    if (!terrain.desc) return fail("this scene has no terrain");
    const float fx = static_cast<float>(x->as_double()), fz = static_cast<float>(z->as_double());
    const std::optional<float> y = terrain_height_at(terrain, fx, fz);
    return y ? Point(Vec3{fx, *y, fz}) : Point();
  }
  const json::Value* from_value = args.find("from");
  const json::Value* dir_value = args.find("dir");
  if (!from_value || !dir_value) return fail("give x and z, or from and dir");
  Result<Vec3> from = read_vec3_arg(*from_value);
  if (!from) return fail("from: " + from.error().message);
  Result<Vec3> dir = read_vec3_arg(*dir_value);
  if (!dir) return fail("dir: " + dir.error().message);
  if (!terrain.desc) return fail("this scene has no terrain");
  const float len = length(*dir);
  // Written as a negation so that a NaN length is caught too. A zero direction is no point, not an
  // error, and must stop here before the division by len.
  if (!(len > 0) || !std::isfinite(len)) return Point();
  // With a unit direction, t is a distance along the ray whatever length the caller gave: [0, -2,
  // 0] becomes [0, -1, 0].
  const Vec3 unit = *dir * (1.0f / len);
  const std::optional<float> t = march_to_ground(terrain, *from, unit, 0, 5000, 16);
  return t ? Point(*from + unit * *t) : Point();
}

json::Value points_to_json(std::span<const Vec3> points) {
  json::Value out = json::Value::array();
  for (const Vec3& p : points) out.push_back(vec3_to_json(p));
  return out;
}

json::Value rounded(float v) { return f32_to_json(round3(v)); }

const json::Value* member(const json::Value& args, std::string_view key) {
  return args.is_object() ? args.find(key) : nullptr;
}

// A value of another type looks the same as an absent one, so a caller that must refuse wrong
// types has to use member and test the type itself.
const json::Value* string_arg(const json::Value& args, std::string_view key) {
  const json::Value* v = member(args, key);
  return v && v->is_string() ? v : nullptr;
}

Result<std::optional<Vec3>> optional_vec3_arg(const json::Value& args, std::string_view key) {
  const json::Value* v = args.is_object() ? args.find(key) : nullptr;
  if (!v || v->is_null()) return std::optional<Vec3>{};
  Result<Vec3> r = read_vec3_arg(*v);
  if (!r) return fail(std::string(key) + ": " + r.error().message);
  return std::optional<Vec3>{*r};
}

Result<std::array<float, 2>> pair_arg(const json::Value& value) {
  return read_passed_through_hint<std::array<float, 2>>(value);
}

Result<std::array<float, 2>> region_corner_arg(const json::Value& region, std::string_view key) {
  // Stands in for a missing corner, so that pair_arg words the failure as it does for a null. It
  // is static because the reader takes a reference.
  static const json::Value kNull;
  const json::Value* v = region.is_object() ? region.find(key) : nullptr;
  Result<std::array<float, 2>> r = pair_arg(v ? *v : kNull);
  if (!r) return fail("region." + std::string(key) + ": " + r.error().message);
  return r;
}

Result<EntityId> entity_ref_arg(const EntityTable& table, const json::Value& value, std::string_view key) {
  // Only the non-negative integer kind counts as an id. The string "4" is looked up as a name, and
  // -1 falls through to the last message.
  if (value.kind() == json::Kind::PosInt) {
    EntityId id = value.number().u;
    if (table.get(id)) return id;
    return fail(std::string(key) + ": no entity with id " + std::to_string(id));
  }
  if (value.is_string()) {
    if (std::optional<EntityId> id = table.first_named(value.as_string())) return *id;
    return fail(std::string(key) + ": no entity named " + quote(value.as_string()));
  }
  return fail(std::string(key) + " must be an entity id or name");
}

json::Value entity_ref_json(const EntityTable& table, EntityId id) {
  json::Value out = json::Value::object();
  out.set("id", id);
  out.set("name", table.name(id));
  return out;
}

std::string WeatherError::text() const {
  switch (kind) {
    case Kind::Labelled: return a + ": " + b;
    case Kind::UnknownWeather: return "no weather " + quote(a) + "; weather: " + joined(names);
    case Kind::UnknownEmitter:
      return a + ": no particle emitter " + quote(b) + "; " + list_names_message("emitters", names);
    case Kind::Other: return a;
  }
  // Reached only if kind holds a value outside its enumerators, since each case above returns.
  return a;
}

std::string MotionError::text() const {
  switch (kind) {
    case Kind::Labelled: return a + ": " + b;
    case Kind::UnknownClip: return "no motion clip " + quote(a) + "; " + list_names_message("clips", names);
    case Kind::Other: return a;
  }
  return a;
}

}  // namespace hv::engine

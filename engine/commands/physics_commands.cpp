#include "engine/commands/physics_commands.h"

#include <array>
#include <limits>
#include <optional>

#include "engine/commands/arg_helpers.h"
#include "engine/core/engine.h"
#include "engine/desc/number_forms.h"
#include "engine/physics/joints.h"
#include "engine/physics/world_queries.h"
#include "json/names/suggest.h"
#include "json/read/read.h"

namespace hv::engine {
namespace {

json::Value joint_list(const Engine& e) {
  json::Value joints = json::Value::array();
  for (const JointState& j : joint_state(e.physics)) {
    json::Value item = json::Value::object();
    item.set("a", entity_ref_json(e.entities, j.first));
    item.set("active", j.active);
    item.set("b", j.second ? entity_ref_json(e.entities, *j.second) : json::Value());
    item.set("id", j.id);
    item.set("kind", joint_kind_name(j.kind));
    item.set("position", f32_to_json(j.value));
    joints.push_back(std::move(item));
  }
  return joints;
}

json::Value joint_reply(const Engine& e, std::optional<uint32_t> added) {
  json::Value out = json::Value::object();
  out.set("added", added ? json::Value(*added) : json::Value());
  out.set("joints", joint_list(e));
  return out;
}

std::optional<uint32_t> joint_id(const json::Value& v) {
  if (v.kind() != json::Kind::PosInt || v.number().u > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  return static_cast<uint32_t>(v.number().u);
}

}  // namespace

Result<json::Value> run_raycast_command(Engine& engine, const json::Value& args) {
  static const json::Value kNull;
  const json::Value* from_value = args.find("from");
  Result<Vec3> from = read_vec3_arg(from_value ? *from_value : kNull);
  if (!from) return fail("from: " + from.error().message);
  const json::Value* dir_value = args.find("dir");
  Result<Vec3> dir = read_vec3_arg(dir_value ? *dir_value : kNull);
  if (!dir) return fail("dir: " + dir.error().message);
  const json::Value* max = args.find("max");
  const float reach = max && max->is_number() ? static_cast<float>(max->as_double()) : 1000.0f;
  std::optional<RayHit> hit = cast_ray(engine.physics, *from, *dir, reach, std::nullopt, false);
  if (!hit) return json::Value();
  json::Value out = json::Value::object();
  out.set("distance", f32_to_json(hit->distance));
  out.set("id", hit->entity ? json::Value(*hit->entity) : json::Value());
  out.set("name", hit->entity ? json::Value(engine.entities.name(*hit->entity)) : json::Value());
  out.set("normal", vec3_to_json(hit->normal));
  out.set("player", !hit->entity && !hit->terrain);
  out.set("point", vec3_to_json(hit->point));
  out.set("terrain", hit->terrain);
  return out;
}

Result<json::Value> run_joint_command(Engine& engine, const json::Value& args) {
  const json::Value* remove = args.find("remove");
  if (remove) {
    if (remove->kind() != json::Kind::PosInt) return fail("remove must be a joint id");
    const std::optional<uint32_t> id = joint_id(*remove);
    if (!id || !remove_joint(engine.physics, *id)) return fail("no joint " + std::to_string(remove->number().u));
  }
  if (const json::Value* set_motor = args.find("set_motor")) {
    const std::optional<uint32_t> id = joint_id(*set_motor);
    if (!id) return fail("set_motor must be a joint id");
    const json::Value* motor = args.find("motor");
    if (!motor) return fail("set_motor needs motor [speed, force]");
    Result<std::array<float, 2>> pair = pair_arg(*motor);
    if (!pair) return fail("motor: " + pair.error().message);
    if (Status s = set_joint_motor(engine.physics, *id, (*pair)[0], (*pair)[1]); !s)
      return fail(std::move(s.error().message));
    return joint_reply(engine, std::nullopt);
  }
  if (const json::Value* a = args.find("a")) {
    Result<EntityId> first = entity_ref_arg(engine.entities, *a, "a");
    if (!first) return fail(std::move(first.error().message));
    std::optional<EntityId> second;
    if (const json::Value* b = args.find("b")) {
      Result<EntityId> found = entity_ref_arg(engine.entities, *b, "b");
      if (!found) return fail(std::move(found.error().message));
      second = *found;
    }
    json::Value request = json::Value::object();
    for (const json::Member& m : args.members()) {
      const std::string_view key = m.key.as_string();
      if (key != "cmd" && key != "a" && key != "b") request.set(key, m.value);
    }
    Result<JointDesc> desc = read_joint_desc(request);
    if (!desc) return fail("joint: " + json::suggest_name(desc.error().message));
    Result<uint32_t> added = add_joint(engine.physics, engine.entities, *first, second, *desc);
    if (!added) return fail(std::move(added.error().message));
    return joint_reply(engine, *added);
  }
  if (!remove) {
    for (std::string_view key : {"b", "kind", "anchor", "axis", "limits", "motor", "collide"})
      if (args.contains(key)) return fail("joint needs a (the entity to join)");
  }
  return joint_reply(engine, std::nullopt);
}

Result<json::Value> run_push_command(Engine& engine, const json::Value& args, EntityId entity) {
  const EntityRecord* record = engine.entities.get(entity);
  if (!record || record->body != BodyKind::Dynamic)
    return fail("only dynamic bodies can be pushed; set \"body\": \"dynamic\"");
  if (const json::Value* impulse = args.find("impulse")) {
    Result<Vec3> v = read_vec3_arg(*impulse);
    if (!v) return fail(std::move(v.error().message));
    engine.physics.impulse_requests.push_back({entity, *v});
  }
  if (const json::Value* velocity = args.find("velocity")) {
    Result<Vec3> v = read_vec3_arg(*velocity);
    if (!v) return fail(std::move(v.error().message));
    engine.physics.velocity_requests.push_back({entity, *v});
  }
  json::Value out = json::Value::object();
  out.set("id", entity);
  out.set("velocity", vec3_to_json(engine.physics.linear_velocity(entity)));
  return out;
}

}  // namespace hv::engine

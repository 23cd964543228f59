#include "play/files/ragdoll_spawn.h"

#include <cmath>
#include <optional>

#include "engine/assets/asset_names.h"
#include "engine/desc/entity_desc_json.h"
#include "engine/physics/joints.h"
#include "engine/physics/physics_world.h"
#include "engine/world/entity_desc.h"
#include "engine/world/entity_table.h"
#include "json/value/value.h"
#include "platform/text/quote.h"

namespace hv::play {
namespace {

using engine::Quat;
using engine::Vec3;

Vec3 ragdoll_turn(Quat q, Vec3 v) {
  const Vec3 u{q.x, q.y, q.z};
  const Vec3 t = engine::cross(u, v) * 2.0f;
  return v + t * q.w + engine::cross(u, t);
}

Quat ragdoll_quat_product(Quat a, Quat b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

engine::JointKind engine_joint_kind(JointKind kind) {
  switch (kind) {
    case JointKind::Fixed: return engine::JointKind::Fixed;
    case JointKind::Hinge: return engine::JointKind::Hinge;
    case JointKind::Ball: return engine::JointKind::Ball;
    case JointKind::Slider: return engine::JointKind::Slider;
  }
  return engine::JointKind::Hinge;
}

struct PreparedPart {
  std::string name;
  engine::EntityRecord record;
};

}  // namespace

Result<SpawnedParts> spawn_ragdoll_instance(const RagdollDef& def, engine::EntityTable& entities,
                                            engine::PhysicsWorld& physics, const engine::AssetNames& names,
                                            std::string_view prefix, Vec3 at, float yaw, Vec3 velocity) {
  const float half = yaw * 0.017453292f * 0.5f;
  const Quat turn{0, std::sin(half), 0, std::cos(half)};

  std::vector<PreparedPart> prepared;
  prepared.reserve(def.parts.size());
  for (const json::Value& part : def.parts) {
    std::string name = json::string_member(part, "name");
    json::Value object = part;
    if (!object.contains("body")) object.set("body", "dynamic");
    Result<engine::EntityDesc> desc = engine::deserialize_entity_desc(object);
    if (!desc) return fail("ragdoll part " + name + ": " + desc.error().message);
    Result<engine::EntityRecord> record = engine::EntityRecord::from_desc(*desc, names);
    if (!record) return fail("ragdoll part " + name + ": " + record.error().message);
    record->position = at + ragdoll_turn(turn, record->position);
    record->rotation = ragdoll_quat_product(turn, record->rotation);
    prepared.push_back({std::move(name), std::move(*record)});
  }

  SpawnedParts made;
  made.reserve(prepared.size());
  for (const PreparedPart& p : prepared)
    made.emplace_back(p.name, entities.insert(std::string(prefix) + "." + p.name, p.record));

  auto id_of = [&](const std::string& part) -> std::optional<engine::EntityId> {
    for (const auto& [name, id] : made)
      if (name == part) return id;
    return std::nullopt;
  };
  std::vector<uint32_t> joints;
  for (const RagdollJoint& j : def.joints) {
    engine::JointDesc desc;
    desc.kind = engine_joint_kind(j.kind);
    desc.limits = j.limits;
    desc.collide = j.collide;
    if (j.anchor) desc.anchor = at + ragdoll_turn(turn, Vec3{(*j.anchor)[0], (*j.anchor)[1], (*j.anchor)[2]});
    if (j.axis) desc.axis = ragdoll_turn(turn, Vec3{(*j.axis)[0], (*j.axis)[1], (*j.axis)[2]});
    const std::optional<engine::EntityId> a = id_of(j.a), b = id_of(j.b);
    if (!a || !b) continue;
    Result<uint32_t> added = engine::add_joint(physics, entities, *a, *b, desc);
    if (!added) {
      for (uint32_t id : joints) engine::remove_joint(physics, id);
      for (const auto& [name, id] : made) entities.swap_remove(id);
      return fail("ragdoll joint " + j.a + " to " + j.b + ": " + added.error().message);
    }
    joints.push_back(*added);
  }

  // A NaN component counts as a velocity to give.
  const bool still = velocity.x == 0 && velocity.y == 0 && velocity.z == 0;
  if (!still)
    for (const auto& [name, id] : made)
      if (const engine::EntityRecord* r = entities.get(id); r && r->body == engine::BodyKind::Dynamic)
        physics.velocity_requests.push_back({id, velocity});
  return made;
}

std::string unknown_ragdoll_message(const RagdollMap& ragdolls, std::string_view name) {
  std::string names;
  for (const auto& [n, def] : ragdolls) names += (names.empty() ? "" : ", ") + n;
  return "no ragdoll " + hv::quote(name) + "; the ragdolls are " + names;
}

}  // namespace hv::play

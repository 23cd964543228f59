// The joint and ragdoll globals: joints of the lent physics world by id,
// and ragdolls spawned from the game's definitions.

#include <cmath>
#include <optional>
#include <string>

#include "engine/core/engine.h"
#include "engine/physics/joints.h"
#include "platform/text/quote.h"
#include "play/api/api_frame.h"
#include "play/api/api_globals.h"
#include "play/api/api_record.h"
#include "play/files/ragdoll_spawn.h"

namespace hv::play::api {
namespace {

// A joint id in 32 unsigned bits, or none for ids that name no joint.
std::optional<uint32_t> script_joint_id(int64_t id) {
  // Without this test the cast would wrap: 4294967296 would turn into 0 and could name a real
  // joint. Here it gives none, as -1 does.
  if (id < 0 || id > int64_t(UINT32_MAX)) return std::nullopt;
  return uint32_t(id);
}

// Returns the full 64-bit integer, so callers can put the number the script wrote into their error
// text and decide what an id out of range means: remove_joint answers false, the others raise.
VmResult<int64_t> read_joint_id_arg(const Call& c) {
  if (auto ok = need_arg(c, 1); !ok) return std::unexpected(ok.error());
  return read_integer(c, 1);
}

VmResult<int> g_joint(Call& c) {
  if (auto ok = need_arg(c, 1); !ok) return std::unexpected(ok.error());
  auto a = read_entity(c, 1);
  if (!a) return std::unexpected(a.error());
  if (auto ok = need_arg(c, 2); !ok) return std::unexpected(ok.error());
  std::optional<engine::EntityId> b;
  int options_at = 2;
  // A table as argument 2 selects joint(a, opts); anything else there must be an entity, and the
  // options then move to argument 3. An Ent is userdata, not a table, so the two forms cannot be
  // confused.
  if (c.kind(2) != luau::Kind::Table) {
    auto second = read_entity(c, 2);
    if (!second) return std::unexpected(second.error());
    b = *second;
    if (auto ok = need_arg(c, 3); !ok) return std::unexpected(ok.error());
    if (c.kind(3) != luau::Kind::Table) return luau::vm_fail("joint needs a map of options, got " + c.api_type_name(3));
    options_at = 3;
  }
  auto options = read_map(c, options_at);
  if (!options) return std::unexpected(options.error());
  // The options are checked before the world is looked at, so a bad one is reported even when no
  // engine is lent.
  Result<engine::JointDesc> desc = engine::read_joint_desc(*options);
  if (!desc) return luau::vm_fail("joint: " + desc.error().message);
  engine::Engine* world = lent_engine(c.vm());
  // The lambda limits the borrow: it ends when the lambda returns, before an error is raised or
  // the id is pushed.
  Result<uint32_t> id = [&]() -> Result<uint32_t> {
    auto borrow = script_state(c.vm()).write();
    if (!world) return fail("joint: no entity with id " + std::to_string(*a) + " for the first entity");
    return engine::add_joint(world->physics, world->entities, *a, b, *desc);
  }();
  if (!id) return luau::vm_fail(id.error().message);
  return push_number(c, *id);
}

VmResult<int> g_remove_joint(Call& c) {
  auto id = read_joint_id_arg(c);
  if (!id) return std::unexpected(id.error());
  std::optional<uint32_t> joint = script_joint_id(*id);
  engine::Engine* world = lent_engine(c.vm());
  bool removed = false;
  // An id out of range or a missing engine counts as nothing removed, so the script gets false
  // rather than an error.
  if (joint && world) {
    auto borrow = script_state(c.vm()).write();
    removed = engine::remove_joint(world->physics, *joint);
  }
  return push_bool(c, removed);
}

VmResult<int> g_joint_position(Call& c) {
  auto id = read_joint_id_arg(c);
  if (!id) return std::unexpected(id.error());
  std::optional<uint32_t> joint = script_joint_id(*id);
  if (!joint) return luau::vm_fail("no joint " + std::to_string(*id));
  engine::Engine* world = lent_engine(c.vm());
  std::optional<float> value;
  if (world) {
    auto borrow = script_state(c.vm()).read();
    // The list of joint states is searched for the id, and value stays empty when none matches.
    // The error below also covers a missing engine.
    for (const engine::JointState& s : engine::joint_state(world->physics))
      if (s.id == *joint) value = s.value;
  }
  if (!value) return luau::vm_fail("joint_position: no joint " + std::to_string(*id));
  return push_number(c, *value);
}

// Speed and force are checked before the id, so joint_motor(-1) complains about the speed.
VmResult<int> g_joint_motor(Call& c) {
  std::optional<float> speed, force;
  // The count test makes a left-out argument give the same message as one that is not a number.
  if (auto n = c.count() >= 2 ? c.number(2) : std::nullopt) speed = float(*n);
  if (!speed) return luau::vm_fail("joint_motor: speed must be a number");
  if (auto n = c.count() >= 3 ? c.number(3) : std::nullopt) force = float(*n);
  if (!force) return luau::vm_fail("joint_motor: force must be a number");
  auto id = read_joint_id_arg(c);
  if (!id) return std::unexpected(id.error());
  std::optional<uint32_t> joint = script_joint_id(*id);
  if (!joint) return luau::vm_fail("no joint " + std::to_string(*id));
  engine::Engine* world = lent_engine(c.vm());
  Status done = [&]() -> Status {
    auto borrow = script_state(c.vm()).write();
    if (!world) return fail("no joint " + std::to_string(*id));
    return engine::set_joint_motor(world->physics, *joint, *speed, *force);
  }();
  if (!done) return luau::vm_fail("joint_motor: " + done.error().message);
  return 0;
}

// spawn_ragdoll's options after reading.
struct RagdollOptions {
  // When this is empty, g_spawn_ragdoll uses the ragdoll's own name.
  std::optional<std::string> prefix;
  float yaw = 0;
  engine::Vec3 velocity;
};

VmResult<RagdollOptions> read_ragdoll_options(Call& c) {
  RagdollOptions out;
  // A left-out third argument and nil both give the defaults.
  if (c.count() < 3 || c.kind(3) == luau::Kind::Nil) return out;
  if (c.kind(3) != luau::Kind::Table)
    return std::unexpected(luau::VmError::bad_argument(3, luau::VmError::conversion(c.type_name(3), "table")));
  luau::Vm& vm = c.vm();
  const luau::Value table = c.arg(3);
  // A nil key starts the walk, and each key found is fed back to next. Without the assignment in
  // the loop the first entry would come up again and again. Table order is not fixed, so with two
  // bad options either may be the one reported.
  luau::Value key;
  while (auto entry = vm.next(table, key)) {
    key = entry->first;
    const luau::Value& value = entry->second;
    // List entries have number keys, so {90} is refused here. to_string can fail, and the message
    // then shows a question mark.
    if (key.kind() != luau::Kind::String)
      return luau::vm_fail("spawn_ragdoll: unknown option " + hv::quote(vm.to_string(key).value_or("?")) +
                           "; the options are prefix, yaw and velocity");
    const std::string_view name = key.as_string();
    if (name == "yaw") {
      if (value.kind() != luau::Kind::Number) return luau::vm_fail("spawn_ragdoll: yaw must be a number of degrees");
      out.yaw = float(value.as_number());
    } else if (name == "velocity") {
      // Two kinds of value are accepted as a vector: the VM's own vector and userdata of v3_type.
      // The userdata lookup is made for userdata values only.
      if (value.kind() == luau::Kind::Vector) {
        const luau::Vec3 v = value.as_vector();
        out.velocity = {v.x, v.y, v.z};
      } else if (const V3* v = value.kind() == luau::Kind::Userdata ? vm.userdata(value, host_record(vm).v3_type) : nullptr) {
        out.velocity = {v->x, v->y, v->z};
      } else {
        return luau::vm_fail("spawn_ragdoll: velocity must be a vec3");
      }
    } else if (name == "prefix") {
      if (value.kind() != luau::Kind::String) return luau::vm_fail("spawn_ragdoll: prefix must be a string");
      out.prefix = std::string(value.as_string());
    } else {
      // A misspelled option is refused, since skipping it would leave the default in place
      // unnoticed.
      return luau::vm_fail("spawn_ragdoll: unknown option " + hv::quote(name) +
                           "; the options are prefix, yaw and velocity");
    }
  }
  return out;
}

VmResult<int> g_spawn_ragdoll(Call& c) {
  auto name = arg_text(c, 1);
  if (!name) return std::unexpected(name.error());
  auto at = read_vec3(c, 2);
  if (!at) return std::unexpected(at.error());
  auto options = read_ragdoll_options(c);
  if (!options) return std::unexpected(options.error());
  engine::Engine* world = lent_engine(c.vm());
  Result<SpawnedParts> parts = [&]() -> Result<SpawnedParts> {
    auto state = script_state(c.vm()).write();
    // The definition is found before the engine is tested, so an unknown name is reported even
    // with no world running. def points into the borrowed state, so the spawn has to finish inside
    // this lambda.
    auto def = state->ragdolls.find(*name);
    if (def == state->ragdolls.end()) return fail("spawn_ragdoll: " + unknown_ragdoll_message(state->ragdolls, *name));
    if (!world) return fail("spawn_ragdoll: the world is not running");
    Result<SpawnedParts> made =
        spawn_ragdoll_instance(*def->second, world->entities, world->physics, world->asset_names,
                               options->prefix.value_or(*name), *at, options->yaw, options->velocity);
    if (!made) return fail("spawn_ragdoll: " + made.error().message);
    return made;
  }();
  if (!parts) return luau::vm_fail(parts.error().message);
  // Built after the borrow has ended. It maps each part's name to an entity value, with room
  // reserved for all the parts.
  luau::Value table = c.vm().new_table(0, int(parts->size()));
  for (const auto& [part, id] : *parts) {
    auto entity = entity_value(c.vm(), id);
    if (!entity) return std::unexpected(entity.error());
    if (auto r = c.vm().raw_set(table, luau::Value::string(part), *entity); !r) return std::unexpected(r.error());
  }
  c.push(table);
  return 1;
}

}  // namespace

void add_joint_globals(GlobalRows& globals) {
  globals.add({
      {"joint", "joint(a, opts) or joint(a, b, opts) -> int", g_joint},
      {"remove_joint", "remove_joint(id) -> bool", g_remove_joint},
      {"joint_position", "joint_position(id) -> float", g_joint_position},
      {"joint_motor", "joint_motor(id, speed, force)", g_joint_motor},
      {"spawn_ragdoll", "spawn_ragdoll(name, at, opts?) -> map", g_spawn_ragdoll},
  });
}

}  // namespace hv::play::api

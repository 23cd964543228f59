#pragma once
// The entity object's parts shared between its files: the entity methods'
// rows and their dispatcher, and the maths of turning and facing.

#include <string_view>

#include <optional>

#include "engine/math/vec.h"
#include "engine/physics/world_queries.h"
#include "engine/world/entity_record.h"
#include "play/api/api_frame.h"
#include "play/script/script_api.h"

namespace hv::engine {
class Engine;
}

namespace hv::play::api {

// The body of an entity method: the call's arguments from position 1, and
// the entity the method is bound to.
using EntityMethodBody = VmResult<int> (*)(Call& c, engine::EntityId id);

struct EntityMethod {
  std::string_view name;
  std::string_view signature;  // as the API reference row shows it
  EntityMethodBody body;
};

using EntityMethodRows = ApiRows<EntityMethod>;

// The methods that turn, face, measure, cast rays from, push, remove and
// attach an entity.
void add_transform_methods(EntityMethodRows& methods);
// stat … remove_effects_tagged.
void add_stats_methods(EntityMethodRows& methods);
// move_to … stop_motion.
void add_nav_motion_methods(EntityMethodRows& methods);
// set_anim … particles_stop.
void add_anim_ai_methods(EntityMethodRows& methods);
// surface_at … stand_on.
void add_planet_methods(EntityMethodRows& methods);
// This build's entity method bodies, gathered from every group once.
const EntityMethodRows& entity_methods();

// The names the API reference has as entity methods, which an entity
// answers with a bound method.
bool is_entity_method(std::string_view name);
// Runs the method `name` bound to entity `id` with the call's arguments
// (from position 1). "no method <name>" for other names.
VmResult<int> ent_call_method(Call& c, engine::EntityId id, std::string_view name);

// Readers of a method's argument at a fixed position: "missing argument"
// when the call is shorter, else the reader's own message.
VmResult<std::string> method_string(const Call& c, int i);
VmResult<double> method_number(const Call& c, int i);
VmResult<engine::Vec3> method_vec3(const Call& c, int i);
VmResult<engine::EntityId> method_entity(const Call& c, int i);
// The lent world when the entity is in it; else "<method>: the entity was
// removed" (also outside a run, when no world is lent).
VmResult<engine::Engine*> live_entity(luau::Vm& vm, engine::EntityId id, std::string_view method);
// A failure of a neighbouring service behind "<method>: ".
std::unexpected<luau::VmError> method_fail(std::string_view method, std::string_view message);

// Pushes the ray hit table of scripts: nil without a hit, else entity (an
// Ent, "terrain" or "player"), point, normal and distance.
VmResult<int> push_ray_hit(Call& c, const std::optional<engine::RayHit>& hit);

// The rotation applied to v.
engine::Vec3 rotate(engine::Quat q, engine::Vec3 v);
// The shortest rotation taking +Y to `up`; the identity for a zero or
// non-finite vector.
engine::Quat rotation_from_up(engine::Vec3 up);

}  // namespace hv::play::api

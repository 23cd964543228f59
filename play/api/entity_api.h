#pragma once
// The entity object's parts shared between its files: the entity methods'
// rows and their dispatcher, and the maths of turning and facing.

#include <string_view>

#include "engine/math/vec.h"
#include "engine/world/entity_record.h"
#include "play/api/api_frame.h"
#include "play/script/script_api.h"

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
// This build's entity method bodies, gathered from every group once.
const EntityMethodRows& entity_methods();

// The 45 names the API reference has as entity methods, which an entity
// answers with a bound method.
bool is_entity_method(std::string_view name);
// Runs the method `name` bound to entity `id` with the call's arguments
// (from position 1). "no method <name>" for other names.
VmResult<int> ent_call_method(Call& c, engine::EntityId id, std::string_view name);

// The rotation applied to v.
engine::Vec3 rotate(engine::Quat q, engine::Vec3 v);
// The shortest rotation taking +Y to `up`; the identity for a zero or
// non-finite vector.
engine::Quat rotation_from_up(engine::Vec3 up);

}  // namespace hv::play::api

#pragma once
// The entity object's parts shared between its files: the 45 method names
// and their dispatcher, and the maths of turning and facing.

#include <string_view>

#include "engine/math/vec.h"
#include "engine/world/entity_record.h"
#include "play/api/api_frame.h"

namespace hv::play::api {

// The 45 names an entity answers with a bound method.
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

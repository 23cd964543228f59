#pragma once
// The spawn and set commands: an entity description from the command's
// members, checked whole before the world changes.

#include <utility>

#include "engine/world/entity_desc.h"
#include "engine/world/entity_record.h"
#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::engine {

class Engine;

// The new entity's id and the description as read (script, vars and prefab
// are the caller's to apply). A failure leaves the world as it was.
Result<std::pair<EntityId, EntityDesc>> run_spawn_command(Engine& engine, const json::Value& args);

// Changes only the given fields of the entity named by `id` or `name`. With
// an `id` member, `name` is a new name; without, it only finds the entity.
Result<std::pair<EntityId, EntityDesc>> run_set_command(Engine& engine, const json::Value& args);

using ComponentApplier = Status (*)(Engine& engine, EntityId id, const EntityDesc& desc);

// Inserts the entity, queues it to be set on the terrain's ground when the
// description asks for that, and applies its component blocks. When an
// applier fails, the entity is removed again (and leaves the queue), so a
// failed spawn never leaves a half-made entity behind that the caller has
// no id for.
Result<EntityId> insert_with_components(Engine& engine, std::string name, const EntityRecord& record,
                                        const EntityDesc& desc, ComponentApplier apply);

}  // namespace hv::engine

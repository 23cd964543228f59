#pragma once
// Whole-entity objects for commands: a live entity's complete JSON (its
// record, component blocks, script binding and prefab), and making a live
// entity match a complete object in place, keeping its id.

#include <string>
#include <vector>

#include "engine/world/entity_desc.h"
#include "engine/world/entity_record.h"
#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::engine {
class Engine;
}

namespace hv::play {

class ScriptHost;

// The entity's full object; null when no entity has this id.
json::Value entity_to_json_full(const ScriptHost& host, const engine::Engine& engine, engine::EntityId id);

// Makes the entity match `object`: base fields the object leaves out go
// back to their defaults (no light, no body, the mesh's own material, ...),
// `prefab` and `ground` are ignored, and a script the object no longer
// names is dropped. The components of particles, nav, ai, anim, attach,
// stats and effects that the entity has and the object lacks are kept and
// listed; the first failure is the answer (earlier changes stay).
Result<std::vector<std::string>> apply_entity_object(ScriptHost& host, engine::Engine& engine, engine::EntityId id,
                                                     const json::Value& object);

// After a spawn from a command's object: binds the object's script and
// answers with the entity's full object, with the binding's notice (a
// script not loaded yet) as `warning`.
json::Value reply_with_entity_script(ScriptHost& host, engine::Engine& engine, engine::EntityId spawned,
                                     const engine::EntityDesc& desc);

}  // namespace hv::play

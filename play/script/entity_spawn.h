#pragma once
// Entities from descriptions and back: spawn_described_entity turns an
// EntityDesc (a scene's, a cell's, a prefab's or a command's) into a live
// entity with its components and script binding; capture_entity_desc writes
// a live entity down so that spawning the result makes the same entity.
// Both work on whichever Engine they are given: the game's between ticks,
// the lent one (world_lending.h) while scripts run.

#include <optional>
#include <string>
#include <string_view>

#include "engine/world/entity_desc.h"
#include "engine/world/entity_record.h"
#include "luau/vm/vm.h"
#include "platform/core/result.h"

namespace hv::engine {
class Engine;
class EntityTable;
}  // namespace hv::engine

namespace hv::play {

class ScriptHost;

// The dry run: the entity's record, or the first problem of the record and
// the component blocks in the order they are applied (stats and effects,
// particles, nav with its body rule, ai, anim, attach, motion). Creates nothing.
Result<engine::EntityRecord> validate_entity_desc(const engine::Engine& engine, const engine::EntityDesc& desc);

// The next id (one above the last issued; never reused) for a new record.
engine::EntityId allocate_entity_id(engine::EntityTable& table, std::string name, const engine::EntityRecord& record);

// Checks, inserts, applies the component blocks in order and binds the
// script. A failure of the dry run creates nothing; a component step that
// still fails leaves the entity and the earlier components in the world
// and answers with its message.
Result<engine::EntityId> spawn_described_entity(ScriptHost& host, engine::Engine& engine,
                                                const engine::EntityDesc& desc);

// Records the entity's prefab and script (as slash_path names it) and
// stores its `vars` in its variable table; a reserved name is reported and
// skipped, the other variables stored. The notice "script <name> is not
// loaded yet; it runs once the file compiles" when the script is unknown.
std::optional<std::string> attach_entity_script(ScriptHost& host, engine::EntityId id, const engine::EntityDesc& desc);

// The entity's variable table, made when it has none.
luau::VmResult<luau::Value> entity_for_id(luau::Vm& vm, engine::EntityId id);
std::optional<luau::Value> lookup_entity_table(luau::Vm& vm, engine::EntityId id);

// Every entity's script binding, prefab record and variable table goes
// (the world was cleared).
void forget_all_entity_scripts(ScriptHost& host);

// The entity methods of the host's API, which a scene variable may not be
// named after.
bool is_reserved_entity_var(const ScriptHost& host, std::string_view name);

// The live entity as a description: its record's fields, script and vars,
// prefab, and every component block. An unknown id gives the empty
// description. Reads the VM (to turn the variables into JSON) but changes
// nothing.
engine::EntityDesc capture_entity_desc(const ScriptHost& host, const engine::Engine& engine, engine::EntityId id);

}  // namespace hv::play

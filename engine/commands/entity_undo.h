#pragma once
// Undoing the entity commands: the read that keeps an entity before set or
// remove change it, and the command that puts it back. The chat's change
// review sends these to revert an agent's change; the editor's history
// replays them.

#include <optional>

#include "engine/commands/command_row.h"
#include "json/value/value.h"

namespace hv::engine {

// get of the entity the arguments name, picked as set and remove pick it:
// by a whole id, else by its name.
std::optional<CommandCall> read_entity_before(const json::Value& args);
// remove's read: for a list of ids, a batch of one get per id (each once,
// going on past an id that is not there); else read_entity_before.
std::optional<CommandCall> read_removed_before(const json::Value& args);

// The arguments naming the entity the read kept by its id: a set by name
// loses the name it was picked by (a set with an id and a name renames, and
// keeps both); a remove names the one entity by its id, or the list by the
// ids the batch found there.
json::Value set_target_by_id(const json::Value& args, const json::Value& before);
json::Value remove_target_by_id(const json::Value& args, const json::Value& before);

// set of the earlier entity's id with the fields the call gave, as the
// entity had them before; the name that picked the entity is no such field.
// Nothing without the earlier entity or when one of those fields was not in
// it. The arguments may be the whole command object, `cmd` included.
std::optional<CommandCall> undo_set(const json::Value& args, const json::Value& result, const json::Value* before);
// remove {"id": the new id} of the answer.
std::optional<CommandCall> undo_spawn(const json::Value& args, const json::Value& result, const json::Value* before);
// spawn with every field of the earlier entity but its id; for a list of
// ids, a batch of such spawns, one for each entity the read found.
std::optional<CommandCall> undo_remove(const json::Value& args, const json::Value& result, const json::Value* before);

}  // namespace hv::engine

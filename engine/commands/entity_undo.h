#pragma once
// Undoing the entity commands: the read that keeps an entity before set or
// remove change it, and the command that puts it back. The chat's change
// review sends these to revert an agent's change; the editor's history
// replays them.

#include <optional>

#include "engine/commands/command_row.h"
#include "json/value/value.h"

namespace hv::engine {

// get {"id": id} when the arguments name the entity by a whole id.
std::optional<CommandCall> read_entity_before(const json::Value& args);

// set with the fields the call gave, as the entity had them before; nothing
// without the earlier entity or when one of those fields was not in it.
std::optional<CommandCall> undo_set(const json::Value& args, const json::Value& result, const json::Value* before);
// remove {"id": the new id} of the answer.
std::optional<CommandCall> undo_spawn(const json::Value& args, const json::Value& result, const json::Value* before);
// spawn with every field of the earlier entity but its id.
std::optional<CommandCall> undo_remove(const json::Value& args, const json::Value& result, const json::Value* before);

}  // namespace hv::engine

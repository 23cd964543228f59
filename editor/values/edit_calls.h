#pragma once
// Calls of the editor's edits read through their engine rows: what they
// name, what fields they change, and the ids they carry, translated for
// whoever replays or shares them. Nothing here knows a command by its name.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/commands/command_row.h"
#include "json/value/value.h"

namespace hv::editor {

// The engine's row of a command; null for a name no row has.
const engine::CommandRow* edit_row(std::string_view command);

// Whether a member of a call is one of its row's entity arguments.
bool is_entity_arg(const engine::CommandRow& row, std::string_view member);

// The fields a call changes: every member that names no entity (and not
// `cmd`), in the arguments' order.
std::vector<std::string_view> changed_fields(const engine::CommandRow& row, const json::Value& args);

// A brush dab that was applied: `apply` is JSON true.
bool applied_dab(const json::Value& args);

// What an entity id of a call becomes: its translation, or none when it
// has none (and is left out).
using EntityIdMap = std::function<std::optional<json::Value>(const json::Value& id)>;

// Translates the entity arguments of a call in place: `id` must translate,
// the elements of `ids` that translate are kept in order (at most `limit`
// of them looked at). False when the call names an entity argument that
// does not translate or names no entity at all; a row without entity
// arguments leaves the call alone (true).
bool map_entity_args(const engine::CommandRow& row, json::Value& args, const EntityIdMap& map,
                     size_t limit = SIZE_MAX);

// The entity ids a call names through its entity arguments, in order.
std::vector<uint64_t> named_entity_ids(const engine::CommandRow& row, const json::Value& args);

// Only the entity arguments of a call: what travels of one that acts on
// the entities it names and nothing else.
json::Value entity_args_only(const engine::CommandRow& row, const json::Value& args);

}  // namespace hv::editor

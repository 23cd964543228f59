#pragma once
// Prefabs (prefabs/<name>.json, or entries of prefabs.json): one entity
// description kept under a name. A scene line, spawn or script that names a
// prefab has its own members laid over the prefab's fields before it is
// read as a description.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::play {

// Prefab name to its normalised object, in byte order of the names.
using PrefabMap = std::map<std::string, json::Value, std::less<>>;

// Checks one prefab file and returns its normalised form: the description
// read from it and written back with only the keys given, in byte order,
// every number as its 32-bit value.
Result<json::Value> parse_prefab(std::string_view text);

// The prefab's fields with the line's members laid over them: null removes
// a key, `vars` merge variable by variable, anything else replaces the
// prefab's value whole. The line's `prefab` member is kept.
json::Value merge_prefab_fields(const json::Value& prefab, const json::Value& line);

// A line with its prefab's fields laid under its own members; a line
// without `prefab` (or with a null one) comes back unchanged. A prefab that
// is no string, or names no prefab of the map, is an error.
Result<json::Value> resolve_prefab(const PrefabMap& prefabs, const json::Value& line);

// The message for a line that names no prefab.
std::string prefab_not_found_message(std::string_view name, const PrefabMap& prefabs);

// 1 to 64 bytes of ASCII letters, digits, '-', '_' and '/', neither
// starting nor ending with '/' and without "..".
bool is_valid_prefab_name(std::string_view name);

// The name a prefab made from an entity takes: the entity's name trimmed,
// ASCII letters lowered, digits and '-' kept, everything else '_', then
// '_' trimmed from both ends; "prefab" when nothing is left.
std::string default_prefab_name(std::string_view entity_name);

}  // namespace hv::play

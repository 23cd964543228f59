#pragma once
// What must be sent to make the world match a working copy: the changed
// fields of an entity as `set` arguments (with its id), the changed lighting
// as `lighting` arguments. Called with (base, working) they give the edit;
// with (working, base) they give what undoes it.

#include <optional>
#include <string_view>

#include "editor/values/world_settings.h"
#include "engine/world/entity_snapshot.h"
#include "json/value/value.h"

namespace hv::editor {

using engine::EntitySnapshot;
using engine::entity_snapshot_from_json;

// Inserts `value` under `key` when the texts differ byte for byte.
void put_text_if_changed(json::Value& map, std::string_view key, std::string_view old_text, std::string_view new_text,
                         json::Value value);

// The second record's value of every field that differs, with its `id`;
// none when nothing differs.
std::optional<json::Value> entity_changes_json(const EntitySnapshot& first, const EntitySnapshot& second);

// While the person edits the working copy, the world's newer values come in
// where they changed nothing: each field, and each of three numbers apart,
// that the working copy holds as the base does takes `fresh`'s value in
// both. What they changed stays theirs, and so does the rotation, whose
// angles the world may read back as others for the same turn.
void take_values_left_alone(EntitySnapshot& base, EntitySnapshot& working, const EntitySnapshot& fresh);

// The second record's value of every lighting key that differs; no id.
std::optional<json::Value> world_changes_json(const WorldSettings& first, const WorldSettings& second);

// The name of a body or shape number, the first name for one outside the table.
std::string_view body_name(uint64_t body);
std::string_view shape_name(uint64_t shape);

}  // namespace hv::editor

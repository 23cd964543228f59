#pragma once
// One entity of a scene as the scene writer puts it in the `entities` list:
// in full less the fields at their defaults, or, for a prefab instance, only
// what differs from its prefab, with null for what the prefab sets and the
// instance lacks.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "engine/world/entity_desc.h"
#include "json/value/value.h"
#include "platform/core/result.h"
#include "play/files/prefab_file.h"

namespace hv::engine {
class Engine;
}

namespace hv::play {

// Prefab name to its baseline, or none when the table has no such prefab.
// Made empty before a pass over the entities and dropped after it, so each
// baseline is built once per pass.
using PrefabBaselineCache = std::map<std::string, std::optional<json::Value>, std::less<>>;

// The description's compact JSON less rotation [0, 0, 0], scale 1,
// emissive 0, roughness 0.6, metallic 0, visible true and tag 0.
json::Value scene_entity_to_json(const engine::EntityDesc& desc);

// One element of the `entities` list: the difference form for an instance
// of a prefab the table has, the full form otherwise. With keep_live_state
// (saves and checkpoints) an instance keeps its live ai, nav, anim and
// effects whatever they are.
json::Value scene_entity_entry_to_json(const PrefabMap& prefabs, const engine::Engine& engine,
                                       const engine::EntityDesc& desc, bool keep_live_state,
                                       PrefabBaselineCache& cache);

// What an instance is compared with: the prefab's fields as an entity built
// from them would be written, plus its component members. None when the
// table has no prefab of that name.
std::optional<json::Value> prefab_baseline(const PrefabMap& prefabs, const engine::Engine& engine,
                                           std::string_view name);

// The prefab's fields read, built into an entity record and written back.
Result<json::Value> normalize_prefab_fields(const engine::Engine& engine, const json::Value& fields);

// The difference form of an instance: {"prefab": name} and each member of
// `entity` that differs from the baseline, null for baseline members the
// instance lacks.
json::Value prefab_instance_to_json(std::string_view name, const json::Value& entity, const json::Value& baseline,
                                    bool keep_live_state);

// Numbers within 0.001 x max(1, |a|, |b|) of each other, texts equal byte
// for byte, lists and objects member by member; anything else exactly.
bool json_nearly_equal(const json::Value& a, const json::Value& b);

// Positions: each coordinate within a tenth of a millimetre. A relative
// tolerance would let a far-away instance's move of metres snap back.
bool positions_nearly_equal(const json::Value& a, const json::Value& b);

}  // namespace hv::play

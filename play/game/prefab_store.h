#pragma once
// The game's prefabs: read from prefabs/ and prefabs.json into the script
// state, found by name for spawns and prefab links, and laid again over
// their live instances when the files change (Game::load_prefabs,
// Game::find_prefab, Game::prefab_by_name, Game::reapply_prefabs).

#include <cstdint>
#include <string>
#include <vector>

#include "engine/world/entity_record.h"

namespace hv::engine {
class Engine;
}

namespace hv::play {

struct ScriptState;

// A prefab file (or bundle entry) longer than this is not read.
inline constexpr std::uint64_t kPrefabFileBytes = std::uint64_t{1} << 20;

struct PrefabInstance {
  engine::EntityId id = 0;
  std::string prefab;
  bool operator==(const PrefabInstance&) const = default;
};

// The live entities made from a prefab, by id ascending; links of entities
// that are gone are left out.
std::vector<PrefabInstance> prefab_instances(const ScriptState& state, const engine::Engine& engine);

}  // namespace hv::play

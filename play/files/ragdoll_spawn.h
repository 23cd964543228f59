#pragma once
// Making one ragdoll in the world: each part an entity named
// "<prefix>.<part>", the parts joined as the definition says, turned by a
// yaw about the up axis and started at a velocity. The ragdoll command and
// the scripts' spawn_ragdoll both spawn through here.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/math/vec.h"
#include "engine/world/entity_record.h"
#include "platform/core/result.h"
#include "play/files/ragdoll_file.h"

namespace hv::engine {
class EntityTable;
class PhysicsWorld;
struct AssetNames;
}  // namespace hv::engine

namespace hv::play {

// The spawned parts, (part name, entity id) in part order.
using SpawnedParts = std::vector<std::pair<std::string, engine::EntityId>>;

// Reads and places every part before it creates any ("ragdoll part <name>:
// <error>" creates nothing), then joins them; a joint the physics refuses
// takes every joint and entity of this spawn away again and answers
// "ragdoll joint <a> to <b>: <error>".
Result<SpawnedParts> spawn_ragdoll_instance(const RagdollDef& def, engine::EntityTable& entities,
                                            engine::PhysicsWorld& physics, const engine::AssetNames& names,
                                            std::string_view prefix, engine::Vec3 at, float yaw,
                                            engine::Vec3 velocity);

// "no ragdoll "<name>"; the ragdolls are <names in order, joined by ", ">".
std::string unknown_ragdoll_message(const RagdollMap& ragdolls, std::string_view name);

}  // namespace hv::play

/*
 * Moves an entity between the entity table and its parked record, by distance from the camera and
 * within the pass's budget.
 */
#include "engine/terrain/entity_parking.h"

#include <cmath>
#include <utility>

#include "engine/world/entity_table.h"

namespace hv::engine {

bool StreamWork::allows_move() const {
  if (budget.by_count == 1) return moves < budget.max_count;
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
  return static_cast<double>(ns.count()) / 1e6 < static_cast<double>(budget.max_ms);
}

bool StreamedEntity::step(EntityTable& entities, float camera_x, float camera_z, float radius, StreamWork& work,
                          uint32_t& deferred) {
  auto distance = [&](const Vec3& p) {
    const float dx = p.x - camera_x, dz = p.z - camera_z;
    return std::sqrt(dx * dx + dz * dz);
  };
  if (released) {
    const EntityRecord* live = entities.get(id);
    if (!live) return false;
    // The gap between the two limits stops flicker: with radius 100 an entity parks past 110 and
    // returns under 100.
    if (distance(live->position) <= 1.1f * radius) return true;
  } else if (distance(record.position) >= radius) {
    return true;
  }
  if (!work.allows_move()) {
    ++deferred;
    return true;
  }
  if (released) {
    // Taking the live record back carries its changes into the next insert.
    record = *entities.swap_remove(id);
    released = false;
  } else {
    id = entities.insert(name, record);
    released = true;
  }
  ++work.moves;
  return true;
}

}  // namespace hv::engine

#pragma once
// Distance streaming of a scene's own entities: beyond the scene's
// streaming radius an entity leaves the world and waits as a parked record
// (with every change it had), and comes back, under a new id, when the
// camera nears it again. Each pass may move only as much as its budget.

#include <chrono>
#include <cstdint>
#include <string>

#include "engine/world/entity_record.h"

namespace hv::engine {

class EntityTable;

// What one streaming pass may move: a number of moves in count mode
// (`by_count` 1), else milliseconds since the pass began.
struct StreamBudget {
  uint32_t by_count = 0;
  uint32_t max_count = 0;
  float max_ms = 2.0f;
};

// One pass's use of its budget.
struct StreamWork {
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  uint32_t moves = 0;
  StreamBudget budget;

  bool allows_move() const;
};

// An entity of distance streaming, parked while the camera is far from it.
struct StreamedEntity {
  bool released = false;  // in the world under `id`; else parked as `record`
  EntityId id = 0;
  EntityRecord record;
  std::string name;

  // Parks an entity in the world beyond 1.1 × radius from the camera
  // (x and z only), brings a parked one back nearer than the radius, or,
  // with the budget spent, counts the move as deferred. False when the
  // entity left the world while in it: the record is to be forgotten.
  bool step(EntityTable& entities, float camera_x, float camera_z, float radius, StreamWork& work,
            uint32_t& deferred);
};

}  // namespace hv::engine

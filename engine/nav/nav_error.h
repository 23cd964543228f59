#pragma once
// Layer 2 of the engine, the navigation system: the grid of walkable cells
// built from the physics world (navigation uses physics queries), path
// search, and the agents that walk the paths.
//
// The error of navigation requests. Its text is what commands answer and
// scripts raise.

#include <cstdint>
#include <expected>
#include <string>

#include "engine/math/vec.h"

namespace hv::engine {

struct NavError {
  enum class Kind : uint8_t { File, Setting, Building, NoWalkable, Other };
  Kind kind = Kind::Other;
  std::string first;   // File: the path; Setting: the key; Other: the message
  std::string second;  // File and Setting: the message
  uint64_t pending = 0;  // Building: tiles waiting in the queue
  Vec3 point;            // NoWalkable
  float radius = 0;      // NoWalkable

  static NavError file(std::string path, std::string message) {
    return {Kind::File, std::move(path), std::move(message)};
  }
  static NavError setting(std::string key, std::string message) {
    return {Kind::Setting, std::move(key), std::move(message)};
  }
  static NavError building(uint64_t pending) {
    NavError e;
    e.kind = Kind::Building;
    e.pending = pending;
    return e;
  }
  static NavError no_walkable(Vec3 point, float radius) {
    NavError e;
    e.kind = Kind::NoWalkable;
    e.point = point;
    e.radius = radius;
    return e;
  }
  static NavError other(std::string message) { return {Kind::Other, std::move(message)}; }

  // "nav.json: nav setting cell_size: must be 0.05 to 10 meters",
  // "navigation tiles are still building (3 pending); ask again next tick",
  // "no walkable ground within 2 m of [1.00, 0.00, -3.50]".
  std::string text() const;
  bool building_tiles() const { return kind == Kind::Building; }
};

template <class T>
using NavResult = std::expected<T, NavError>;

inline std::unexpected<NavError> nav_fail(NavError e) { return std::unexpected<NavError>(std::move(e)); }

}  // namespace hv::engine

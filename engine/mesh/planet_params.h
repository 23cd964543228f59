#pragma once
// The options of a planet shape after defaults and range checks, shared by
// the globe and hex sphere builders.

#include <cstdint>

namespace hv::engine {

enum class PlanetKind : uint8_t { Smooth = 0, LowPoly = 1, Hex = 2 };

struct PlanetParams {
  uint32_t detail = 24;   // subdivisions per icosahedron edge
  uint32_t seed = 1;
  float roughness = 0.5f;
  float sea = 0.6f;        // fraction under water
  float mountains = 0.5f;  // globe only
  float relief = 0.5f;     // globe only
  float ice = 0.5f;        // reach of the polar caps
  float moisture = 0.0f;   // -1 to 1
  uint32_t rivers = 8;     // globe only
  PlanetKind kind = PlanetKind::Smooth;

  // Numbers compare by value: two planets built from equal params are equal.
  bool operator==(const PlanetParams&) const = default;
};

// Biome codes, shared by both planet kinds; River occurs on globes only.
enum class Biome : uint8_t {
  DeepWater = 0,
  Water = 1,
  Ice = 2,
  Sand = 3,
  Grass = 4,
  Forest = 5,
  Desert = 6,
  Mountain = 7,
  Snow = 8,
  River = 9,
};

}  // namespace hv::engine

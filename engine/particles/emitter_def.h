#pragma once
// Layer 2 of the engine, the particles system: emitter definitions
// (particles/<name>.json or the members of particles.json), running
// emitters with their particles, the draw records of every frame and the
// entity field `particles`. It uses no other world system.
//
// One emitter definition as read and checked. Loaded definitions are
// immutable and shared: the table and every emitter started from one hold a
// reference, so an emitter keeps its definition across a reload.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/core/result.h"

namespace hv::engine {

// Where particles are born, in the emitter's frame.
struct PointShape {
  bool operator==(const PointShape&) const = default;
};
struct SphereShape {
  float radius = 1;
  bool radial = false;  // fly outward from the centre instead of along `direction`
  bool operator==(const SphereShape&) const = default;
};
struct BoxShape {
  std::array<float, 3> size{};  // full extents
  bool operator==(const BoxShape&) const = default;
};
struct ConeShape {
  float angle = 30;  // half angle, degrees
  float radius = 0;  // of the disc across the axis
  bool operator==(const ConeShape&) const = default;
};
using Shape = std::variant<PointShape, SphereShape, BoxShape, ConeShape>;

struct SizeKey {
  float t = 0;  // fraction of the particle's life
  float v = 0;  // width in metres
  bool operator==(const SizeKey&) const = default;
};
struct ColorKey {
  float r = 0, g = 0, b = 0, a = 0;  // linear; above 1 blooms
  float t = 0;
  bool operator==(const ColorKey&) const = default;
};

enum class Blend : uint8_t { Add, Alpha };
enum class Space : uint8_t { World, Local };

struct Range {
  float min = 0, max = 0;
  bool operator==(const Range&) const = default;
};

struct EmitterDef {
  float rate = 0;      // particles per second
  uint32_t burst = 0;  // at the start of every run
  float duration = 1;  // seconds of one run
  bool loop = false;
  Range lifetime{1, 1};
  Shape shape = PointShape{};
  Range speed{0, 0};
  std::array<float, 3> direction{0, 1, 0};  // not normalised
  float gravity = 0;  // times the world's gravity
  float drag = 0;
  std::vector<SizeKey> size{{0, 0.1f}, {1, 0.1f}};
  std::vector<ColorKey> color{{1, 1, 1, 1, 0}, {1, 1, 1, 0, 1}};
  Range rotation{0, 0};  // degrees
  Range spin{0, 0};      // degrees per second
  Blend blend = Blend::Alpha;
  float stretch = 0;
  uint32_t max = 1000;  // live particles of one emitter
  Space space = Space::World;
  uint64_t seed = 1;
  bool operator==(const EmitterDef&) const = default;
};

// Reads and checks one definition's JSON text; `label` (the definition's
// file in the project) starts every message: "<label>: burst 2000 is above
// max 1000". Syntax and shape faults carry the reader's line and column.
Result<EmitterDef> read_emitter_def(std::string_view label, std::string_view json_text);

}  // namespace hv::engine

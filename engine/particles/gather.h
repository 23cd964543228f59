#pragma once
// The draw records of the live particles, made after every tick for the
// render frame. The particle shader reads the same 64-byte layout.

#include <array>
#include <vector>

#include "engine/particles/particles.h"

namespace hv {
class WorkerPool;
}

namespace hv::engine {

struct GpuParticle {
  std::array<float, 4> pos_size;  // world position, sprite width in metres
  std::array<float, 4> color;     // linear RGBA; channels may exceed 1
  std::array<float, 4> spin;      // rotation in radians, 1 for additive blending, 0, 0
  std::array<float, 4> stretch;   // world velocity times the definition's stretch, 0
  bool operator==(const GpuParticle&) const = default;
};
static_assert(sizeof(GpuParticle) == 64);

// A curve of keys (time, value) at x: the first key's value up to its time,
// straight lines between keys, the last key's value after it.
float size_at(const std::vector<SizeKey>& keys, float x);
std::array<float, 4> color_at(const std::vector<ColorKey>& keys, float x);

// Refills `out` (keeping its storage) with one record per visible particle,
// in emitter order and then particle order: size and colour from the curves
// at age / life, particles without width or alpha left out, `local`
// particles brought into world space. With a pool the records are made on
// it, in the same order.
void gather_particles(const std::vector<Emitter>& emitters, std::vector<GpuParticle>& out, WorkerPool* pool = nullptr);

}  // namespace hv::engine

/*
 * Turns the live particles of all emitters into one packed array of draw records. The work is
 * first cut into pieces, each given its own slice of the output sized for the case that no
 * particle is hidden, so the pieces can be written in any order or on several threads. Each piece
 * then reports how many records it wrote, and a last pass on the calling thread slides the slices
 * together and trims the array.
 */
#include "engine/particles/gather.h"

#include <algorithm>
#include <cstring>

#include "engine/math/scalar.h"
#include "engine/particles/turn.h"
#include "platform/threads/pool.h"

namespace hv::engine {
namespace {

// Where x falls on a curve: on key `i` alone (next == i), or between keys
// i and next at fraction f.
struct Spot {
  std::size_t i = 0, next = 0;
  float f = 0;
};

// Needs keys in ascending time. With times 0, 0.5 and 1, x = 0.75 gives i = 1, next = 2, f = 0.5.
// Where two keys share a time, the earlier one holds at exactly that time and the later one just
// after it, which makes a step.
template <class Key>
Spot locate(const std::vector<Key>& keys, float x) {
  if (keys.empty() || x <= keys[0].t) return {};
  for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
    const float t0 = keys[i].t, t1 = keys[i + 1].t;
    if (x <= t1) return {i, i + 1, t1 - t0 > 0 ? (x - t0) / (t1 - t0) : 1.0f};
  }
  return {keys.size() - 1, keys.size() - 1, 0};
}

// A range of one emitter's particles and where its records start in `out`.
struct GatherPiece {
  const Emitter* emitter = nullptr;
  std::size_t begin = 0, end = 0;
  std::size_t at = 0;
  std::size_t written = 0;
};

std::size_t write_records(const GatherPiece& piece, GpuParticle* out) {
  const Emitter& e = *piece.emitter;
  const EmitterDef& d = *e.def;
  const bool local = d.space == Space::Local;
  const float additive = d.blend == Blend::Add ? 1.0f : 0.0f;
  std::size_t n = 0;
  for (std::size_t k = piece.begin; k < piece.end; ++k) {
    const Particle& p = e.particles[k];
    const float x = p.age / p.life;
    const float size = size_at(d.size, x);
    const std::array<float, 4> color = color_at(d.color, x);
    if (size <= 0 || color[3] <= 0) continue;
    Vec3 position = p.position, velocity = p.velocity;
    if (local) {
      // Turn first, then shift: the stored position is relative to the emitter. Velocity is a
      // direction and takes the turn alone.
      position = particle_math::turn(e.rotation, position) + e.position;
      velocity = particle_math::turn(e.rotation, velocity);
    }
    const Vec3 pull = velocity * d.stretch;
    out[n++] = GpuParticle{{position.x, position.y, position.z, size},
                           color,
                           {p.rotation, additive, 0, 0},
                           {pull.x, pull.y, pull.z, 0}};
  }
  return n;
}

}  // namespace

float size_at(const std::vector<SizeKey>& keys, float x) {
  if (keys.empty()) return 0;
  const Spot s = locate(keys, x);
  return mix(keys[s.i].v, keys[s.next].v, s.f);
}

std::array<float, 4> color_at(const std::vector<ColorKey>& keys, float x) {
  if (keys.empty()) return {};
  const Spot s = locate(keys, x);
  const ColorKey& a = keys[s.i];
  const ColorKey& b = keys[s.next];
  return {mix(a.r, b.r, s.f), mix(a.g, b.g, s.f), mix(a.b, b.b, s.f), mix(a.a, b.a, s.f)};
}

void gather_particles(const std::vector<Emitter>& emitters, std::vector<GpuParticle>& out, WorkerPool* pool) {
  std::size_t total = 0;
  for (const Emitter& e : emitters) total += e.particles.size();
  const bool spread = pool && total >= kParticlePoolFrom;
  std::vector<GatherPiece> pieces;
  std::size_t at = 0;
  for (const Emitter& e : emitters) {
    const std::size_t n = e.particles.size();
    // When spread, 10000 particles become pieces of 4096, 4096 and 1808; otherwise an emitter is
    // one piece.
    const std::size_t step = spread ? kParticleChunk : std::max<std::size_t>(n, 1);
    for (std::size_t begin = 0; begin < n; begin += step) {
      const std::size_t end = std::min(n, begin + step);
      pieces.push_back({&e, begin, end, at, 0});
      at += end - begin;
    }
  }
  // Room for every particle; the records of hidden ones are closed up after.
  out.resize(total);
  auto work = [&](std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to; ++k) pieces[k].written = write_records(pieces[k], out.data() + pieces[k].at);
  };
  if (spread) {
    pool->parallel_for(pieces.size(), 1, work);
  } else {
    work(0, pieces.size());
  }
  std::size_t kept = 0;
  for (const GatherPiece& piece : pieces) {
    // Pieces are visited in ascending `at` and `kept` never passes `piece.at`, so no unread record
    // is overwritten. If the first 4096 particles gave 4000 records, the piece at 4096 moves to
    // 4000; source and target may overlap, hence memmove.
    if (kept != piece.at && piece.written > 0) {
      std::memmove(out.data() + kept, out.data() + piece.at, piece.written * sizeof(GpuParticle));
    }
    kept += piece.written;
  }
  out.resize(kept);
}

}  // namespace hv::engine

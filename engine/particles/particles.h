#pragma once
// The engine's particle state: the loaded emitter definitions, every
// running emitter with its live particles, and the counters the particles
// command and scripts report. Emitters come from entities' `particles`
// fields, particles_play, one-shots at a point (emit, the particles command,
// AI actions) and the weather. Simulation thread only; the per-particle
// work of an update may be spread over a worker pool, but births stay in
// emitter order, so counts and draws match a run on one thread.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/vec.h"
#include "engine/particles/emitter_def.h"
#include "engine/world/entity_record.h"
#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv {
class WorkerPool;
}

namespace hv::engine {

class EntityTable;

inline constexpr std::size_t kMostEmitters = 8192;
inline constexpr uint64_t kParticleBudget = 50000;

// Particles per piece of work on a worker pool, and the count below which
// the pool is not worth waking; aging and gathering alike.
inline constexpr std::size_t kParticleChunk = 4096;
inline constexpr std::size_t kParticlePoolFrom = 16384;

// 40 bytes. For a `local` emitter, position and velocity are in its frame.
struct Particle {
  Vec3 position;
  Vec3 velocity;
  float age = 0;       // seconds since birth
  float life = 0;      // seconds it lives
  float rotation = 0;  // radians
  float spin = 0;      // radians per second
};

struct Emitter {
  bool attached = false;  // follows `entity`
  EntityId entity = 0;
  Quat rotation;
  std::string name;
  std::vector<Particle> particles;  // oldest first
  std::shared_ptr<const EmitterDef> def;
  uint64_t rng = 0;  // SplitMix64 state
  Vec3 position;
  float rate_scale = 1;
  float elapsed = 0;    // seconds into the current run
  float remainder = 0;  // fraction of a particle carried over
  bool playing = false;
  bool burst_pending = true;
  bool looping = false;
  bool weather = false;

  // Creates up to n particles within the emitter's `max` and the global
  // budget; each refused one adds 1 to `dropped` and draws nothing.
  void spawn_particles(uint32_t n, uint64_t& live, uint64_t budget, uint64_t& dropped);
};

// The k-th draw (k = 1, 2, ...) of SplitMix64 from state s, in [0, 1).
float splitmix_draw(uint64_t s, uint64_t k);

class Particles {
 public:
  std::vector<Emitter> emitters;  // in the order of creation; at most kMostEmitters
  std::map<std::string, std::shared_ptr<const EmitterDef>, std::less<>> defs;
  uint64_t live = 0;
  uint64_t dropped = 0;
  uint64_t budget = kParticleBudget;
  uint64_t started = 0;

  // The definition of that exact name, or "no particle emitter "<name>";
  // emitters: ..." listing every loaded name.
  Result<std::shared_ptr<const EmitterDef>> def(std::string_view name) const;

  // Starts an emitter of the named definition. With kMostEmitters already
  // running it creates nothing, counts max(burst, 1) particles as dropped
  // and still succeeds.
  Status start(std::string_view name, bool attached, EntityId entity, Vec3 position, Quat rotation, bool playing);
  // particles_play: restarts the entity's stopped emitter of that name with
  // a new burst, leaves a playing one alone, or starts a new one.
  Status play_on_entity(EntityId entity, Vec3 position, Quat rotation, std::string_view name);
  // particles_stop: the entity's emitters stop; their particles live on.
  void stop_on_entity(EntityId entity);
  // One run (burst and `duration`) at a point, then gone once its
  // particles are.
  Status emit_at(std::string_view name, Vec3 position, Quat rotation = {});
  // Every emitter and particle goes; definitions and counters stay.
  void clear();

  // Once per world tick: emitters follow their entities, particles age and
  // move, runs burst, emit and end, finished emitters go. Nothing happens
  // unless dt is a positive finite number. With a pool, particles age and
  // move on it.
  void update(float dt, Vec3 gravity, const EntityTable& entities, WorkerPool* pool = nullptr);

  // Keeps the weather's emitter `name` running at `position` at the given
  // intensity while the sky is on and the intensity is above 0.01; stops it
  // otherwise.
  void drive_weather_emitter(const std::optional<std::string>& name, Vec3 position, float intensity, bool sky_on);
};

// The particles command's reply: live, dropped, budget, emitters, and per
// loaded definition the running emitters and their live particles.
json::Value particles_status_json(const Particles& particles);

// "no particle emitter "<name>"; emitters: a, b" (or "there are no emitters").
std::string unknown_emitter_message(std::string_view name, const Particles& particles);

}  // namespace hv::engine

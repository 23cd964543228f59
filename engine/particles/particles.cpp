/*
 * Starts, stops and advances emitters. Starting only queues an emitter with a pending burst; its
 * particles are born in the next update. An update runs in phases: emitters take their entities'
 * transforms, existing particles age and move (on the pool when there are enough), then the
 * calling thread closes gaps, counts and emits emitter by emitter, and finally drops finished
 * emitters. `live` is kept equal to the particles held by all emitters, because births are checked
 * against the budget through it.
 */
#include "engine/particles/particles.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/particles/turn.h"
#include "engine/text/name_list.h"
#include "engine/world/entity_table.h"
#include "platform/text/quote.h"
#include "platform/threads/pool.h"

namespace hv::engine {
namespace {

using particle_math::inverse;
using particle_math::turn;

// `elapsed` is a sum of float steps and can land just short of `duration`; without the tolerance
// such a run would emit for one tick more.
constexpr float kRunEndTolerance = 0.0001f;

// The constants of one emitter's step.
struct Motion {
  Vec3 dv;      // velocity gained from gravity this step
  float decay;  // exp(-drag dt)
  float dt;
};

// Ages and moves particles [begin, end) of one emitter, keeping the living
// in order at the front of the range; returns how many live.
std::size_t age_and_move(Particle* particles, std::size_t begin, std::size_t end, const Motion& m) {
  std::size_t kept = begin;
  for (std::size_t i = begin; i < end; ++i) {
    Particle p = particles[i];
    p.age += m.dt;
    if (p.age >= p.life) continue;
    // Velocity changes before position, so the move already uses this step's gravity and drag.
    p.velocity = (p.velocity + m.dv) * m.decay;
    p.position = p.position + p.velocity * m.dt;
    p.rotation += p.spin * m.dt;
    particles[kept++] = p;
  }
  return kept - begin;
}

// One piece of the particle work: a range of one emitter's particles.
struct EmitterPiece {
  std::size_t emitter = 0;
  std::size_t begin = 0, end = 0;
  std::size_t kept = 0;
};

}  // namespace

std::string unknown_emitter_message(std::string_view name, const Particles& particles) {
  std::vector<std::string> names;
  names.reserve(particles.defs.size());
  for (const auto& [known, def] : particles.defs) names.push_back(known);
  return "no particle emitter " + quote(name) + "; " + list_names_message("emitters", names);
}

Result<std::shared_ptr<const EmitterDef>> Particles::def(std::string_view name) const {
  if (auto it = defs.find(name); it != defs.end()) return it->second;
  return fail(unknown_emitter_message(name, *this));
}

Status Particles::start(std::string_view name, bool attached, EntityId entity, Vec3 position, Quat rotation,
                        bool playing) {
  Result<std::shared_ptr<const EmitterDef>> found = def(name);
  if (!found) return std::unexpected(found.error());
  const EmitterDef& d = **found;
  // Comes after the name lookup, so an unknown name fails even when the table of emitters is full.
  if (emitters.size() >= kMostEmitters) {
    dropped += std::max<uint64_t>(d.burst, 1);
    return {};
  }
  ++started;
  Emitter e;
  e.attached = attached;
  e.entity = entity;
  e.rotation = rotation;
  e.name = std::string(name);
  // `d` stays valid after this move, since it refers to the definition itself, which `e.def` now
  // keeps alive.
  e.def = std::move(*found);
  // The state depends only on the start count and the definition's seed, so the same order of
  // starts gives the same draws, while two emitters of one definition differ.
  e.rng = (started * 0xD1B54A32D192ED03ull) ^ d.seed;
  e.position = position;
  e.playing = playing;
  e.burst_pending = true;
  // An emitter without an entity never loops on its own.
  e.looping = d.loop && attached;
  emitters.push_back(std::move(e));
  return {};
}

Status Particles::play_on_entity(EntityId entity, Vec3 position, Quat rotation, std::string_view name) {
  // Looked up even when the entity already has such an emitter: a name no longer in the table
  // fails instead of restarting the old one.
  if (auto found = def(name); !found) return std::unexpected(found.error());
  for (Emitter& e : emitters) {
    if (!e.attached || e.entity != entity || e.name != name) continue;
    if (!e.playing) {
      e.playing = true;
      // The pending burst also makes the next update reset `elapsed` and `remainder`, so the
      // restarted run begins from zero.
      e.burst_pending = true;
    }
    return {};
  }
  return start(name, true, entity, position, rotation, true);
}

void Particles::stop_on_entity(EntityId entity) {
  for (Emitter& e : emitters) {
    if (e.attached && e.entity == entity) e.playing = false;
  }
}

Status Particles::emit_at(std::string_view name, Vec3 position, Quat rotation) {
  return start(name, false, 0, position, rotation, true);
}

void Particles::clear() {
  emitters.clear();
  // Must go to zero together with the emitters, or the lost particles would use up budget for
  // good.
  live = 0;
}

void Particles::update(float dt, Vec3 gravity, const EntityTable& entities, WorkerPool* pool) {
  if (!(dt > 0 && std::isfinite(dt))) return;

  // Emitters follow their entities; the constants of each one's step.
  std::vector<Motion> motions;
  motions.reserve(emitters.size());
  std::size_t total = 0;
  for (Emitter& e : emitters) {
    if (e.attached) {
      if (const EntityRecord* record = entities.get(e.entity)) {
        e.rotation = record->rotation;
        e.position = record->position;
      } else {
        // The entity is gone. Detaching lets the final erase remove the emitter once its particles
        // have died.
        e.attached = false;
        e.playing = false;
      }
    }
    // Gravity turned into a local emitter's frame keeps pulling toward the
    // world's down however the emitter is turned.
    const Vec3 g = e.def->space == Space::Local ? turn(inverse(e.rotation), gravity) : gravity;
    // `motions` runs parallel to `emitters`, so no emitter may be added or removed until the
    // pieces are done.
    motions.push_back({g * e.def->gravity * dt, std::exp(-e.def->drag * dt), dt});
    total += e.particles.size();
  }

  // Ageing and moving touches each particle alone, so it may run anywhere.
  std::vector<EmitterPiece> pieces;
  const bool spread = pool && total >= kParticlePoolFrom;
  for (std::size_t i = 0; i < emitters.size(); ++i) {
    const std::size_t n = emitters[i].particles.size();
    const std::size_t step = spread ? kParticleChunk : std::max<std::size_t>(n, 1);
    for (std::size_t begin = 0; begin < n; begin += step) pieces.push_back({i, begin, std::min(n, begin + step), 0});
  }
  // Pieces cover separate ranges and each writes only its own `kept`, so no locking is needed.
  auto work = [&](std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to; ++k) {
      EmitterPiece& piece = pieces[k];
      piece.kept =
          age_and_move(emitters[piece.emitter].particles.data(), piece.begin, piece.end, motions[piece.emitter]);
    }
  };
  if (spread) {
    pool->parallel_for(pieces.size(), 1, work);
  } else {
    work(0, pieces.size());
  }

  // Close the gaps between pieces, then, in emitter order, count and emit.
  std::size_t next_piece = 0;
  for (std::size_t i = 0; i < emitters.size(); ++i) {
    Emitter& e = emitters[i];
    const std::size_t before = e.particles.size();
    std::size_t kept = 0;
    // Pieces were made in emitter order, so one cursor running across all emitters finds each
    // one's pieces.
    for (; next_piece < pieces.size() && pieces[next_piece].emitter == i; ++next_piece) {
      const EmitterPiece& piece = pieces[next_piece];
      if (kept != piece.begin && piece.kept > 0) {
        std::memmove(e.particles.data() + kept, e.particles.data() + piece.begin, piece.kept * sizeof(Particle));
      }
      kept += piece.kept;
    }
    e.particles.resize(kept);
    // Subtracted before this emitter's births, so they can use the room its dead particles leave.
    live -= before - kept;

    if (!e.playing) continue;
    const EmitterDef& d = *e.def;
    if (e.burst_pending) {
      e.burst_pending = false;
      e.elapsed = 0;
      e.remainder = 0;
      e.spawn_particles(d.burst, live, budget, dropped);
    }
    // The fraction carries over between ticks. At rate 50 and dt 1/60, x is 0.833: nothing is born
    // and 0.833 is kept. The next tick gives 1.667: one is born and 0.667 is kept.
    const float x = d.rate * e.rate_scale * dt + e.remainder;
    const float whole = std::floor(x);
    e.remainder = x - whole;
    uint32_t n = 0;
    // Converting a float of 2^32 or more to uint32_t is undefined, so the count is capped first.
    if (whole >= 4294967296.0f) {
      n = 4294967295u;
    } else if (whole > 0) {
      n = static_cast<uint32_t>(whole);
    }
    e.spawn_particles(n, live, budget, dropped);
    e.elapsed += dt;
    if (e.elapsed >= d.duration - kRunEndTolerance) {
      if (e.looping) {
        // The next run starts in the following update, which emits the burst and sets `elapsed`
        // back to zero; time past `duration` is not carried over.
        e.burst_pending = true;
      } else {
        e.playing = false;
      }
    }
  }

  // Attached emitters stay even when stopped and empty, so that play_on_entity can restart them.
  std::erase_if(emitters, [](const Emitter& e) { return !e.attached && !e.playing && e.particles.empty(); });
}

void Particles::drive_weather_emitter(const std::optional<std::string>& name, Vec3 position, float intensity,
                                      bool sky_on) {
  // Written as a negated test so that a NaN intensity also ends up here and stops the weather.
  if (!(intensity > 0.01f && name && sky_on)) {
    for (Emitter& e : emitters) {
      if (e.weather) e.playing = false;
    }
    return;
  }
  for (Emitter& e : emitters) {
    if (!e.weather || !e.playing) continue;
    if (e.name == *name) {
      e.position = position;
      e.rotation = Quat{};
      e.rate_scale = intensity;
      return;
    }
    // Another weather's emitter: its particles live out their lives.
    e.playing = false;
    break;
  }
  // start also succeeds when the emitter limit is reached and nothing was added. Without the size
  // check, back() would then be some other emitter, and it would be turned into the weather's.
  const std::size_t count = emitters.size();
  if (!start(*name, false, 0, position, Quat{}, true)) return;  // tried again next tick
  if (emitters.size() > count) {
    Emitter& e = emitters.back();
    // Set here because start never lets an unattached emitter loop; the weather loops whatever its
    // definition says.
    e.looping = true;
    e.weather = true;
    e.rate_scale = intensity;
  }
}

json::Value particles_status_json(const Particles& particles) {
  struct Count {
    uint64_t emitters = 0, particles = 0;
  };
  // The keys view the emitters' own names, so the emitters must not change while the map is in
  // use. An emitter whose definition has left the table counts in the totals but gets no entry
  // under `defs`.
  std::map<std::string_view, Count> counts;
  for (const Emitter& e : particles.emitters) {
    Count& c = counts[e.name];
    ++c.emitters;
    c.particles += e.particles.size();
  }
  json::Value defs = json::Value::object();
  for (const auto& [name, def] : particles.defs) {
    const auto it = counts.find(name);
    const Count c = it == counts.end() ? Count{} : it->second;
    json::Value entry = json::Value::object();
    entry.set("emitters", c.emitters);
    entry.set("particles", c.particles);
    defs.set(name, std::move(entry));
  }
  json::Value out = json::Value::object();
  out.set("budget", particles.budget);
  out.set("defs", std::move(defs));
  out.set("dropped", particles.dropped);
  out.set("emitters", static_cast<uint64_t>(particles.emitters.size()));
  out.set("live", particles.live);
  return out;
}

}  // namespace hv::engine

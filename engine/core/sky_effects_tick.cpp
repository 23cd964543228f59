/*
 * Steps the sky, weather emitter, effects and particles, and moves raised stat and sky events into
 * the tick's lists. The emitter step reads the sky as it stands, so it follows the state the last
 * sky step left.
 */
#include "engine/core/sky_effects_tick.h"

#include <cmath>

#include "engine/core/engine.h"
#include "platform/threads/pool.h"

namespace hv::engine {
namespace {

// Appends behind what the list already holds and empties the source, so no event is delivered
// twice.
template <class T>
void move_into(std::vector<T>& from, std::vector<T>& to) {
  if (from.empty()) return;
  to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
  from.clear();
}

float usable(float dt) { return dt > 0 && std::isfinite(dt) ? dt : 0.0f; }

}  // namespace

void collect_system_events(Engine& e) {
  move_into(e.effects.events, e.tick_events.stat);
  move_into(e.sky.events, e.tick_events.sky);
}

void step_sky(Engine& e, float dt) {
  // The clock gets dt as it came, while the lighting update gets 0 for a step that is not positive
  // and finite.
  e.sky.advance(dt);
  e.sky.update(usable(dt), e.lighting.environment);
  move_into(e.sky.events, e.tick_events.sky);
}

void step_weather_emitter(Engine& e) {
  e.particles.drive_weather_emitter(e.sky.weather_emitter(), e.camera.position, e.sky.precipitation(),
                                    e.sky.enabled);
}

void step_effects(Engine& e, float dt) {
  e.effects.step(usable(dt), e.entities);
  move_into(e.effects.events, e.tick_events.stat);
}

void step_particles(Engine& e, float dt) {
  e.particles.update(dt, e.physics.gravity(), e.entities, &global_pool());
}

void update_paused_sky(Engine& e) { e.sky.update(usable(e.seconds_per_tick), e.lighting.environment); }

}  // namespace hv::engine

#pragma once
// The world tick's steps of the sky, the weather's emitter, stats and
// effects, and particles, in the order the tick calls them; and the paused
// tick's sky.

namespace hv::engine {

class Engine;

// Moves the stat events of the stats store and the sky's events into the
// tick's lists, where scripts read them and the event log collects them.
void collect_system_events(Engine& engine);

// The clock, weather blend and cloud drift (with a positive finite `dt`),
// then the sky's lighting.
void step_sky(Engine& engine, float dt);
// Keeps the weather's rain or snow emitter at the camera while it falls.
void step_weather_emitter(Engine& engine);
// Effect ticks and expiries; `dt` 0 advances nothing.
void step_effects(Engine& engine, float dt);
// Emitters follow their entities, particles age, move and are born.
void step_particles(Engine& engine, float dt);

// A paused tick: the clock stands, the lighting still follows the sky.
void update_paused_sky(Engine& engine);

}  // namespace hv::engine

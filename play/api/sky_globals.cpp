// The sky, weather, world-event and particle globals: the lent sky's clock
// and weather, the sun and the moon, the event lists of the last tick, and
// one-shot emitters. Outside a run the readers answer as a new world's sky
// would, and changes are lost.

#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/sky/sky_light.h"
#include "play/api/api_frame.h"
#include "play/api/api_globals.h"

namespace hv::play::api {
namespace {

// The lent world's sky, event lists and particles, or a new world's, for
// globals that must answer outside a run too.
struct SkyParts {
  // These are references, so a write through them lands in the lent world itself. All three come
  // from the same source, either the world or the blanks.
  engine::Sky& sky;
  engine::TickEventLists& tick_events;
  engine::Particles& particles;
};

// The blanks are wiped on each call that finds no world, so what one global changed outside a run
// is not seen by the next. A second call on the same thread also wipes what an earlier SkyParts
// refers to, so a body should call this once.
SkyParts world_or_blank(luau::Vm& vm) {
  // Finding the lent world reads the script state, so the globals here call this before they take
  // their own borrow.
  if (engine::Engine* world = lent_engine(vm)) return {world->sky, world->tick_events, world->particles};
  // Static storage keeps the returned references valid after the return, and one set per thread
  // means that two VMs on different threads do not share blanks.
  static thread_local engine::Sky sky;
  static thread_local engine::TickEventLists events;
  static thread_local engine::Particles particles;
  sky = {};
  events = {};
  particles.clear();
  // The definitions are emptied as well as the particles, so the blank set starts with no emitter
  // to find by name.
  particles.defs.clear();
  return {sky, events, particles};
}

VmResult<float> read_sky_number(const Call& c, int i) {
  auto n = read_number(c, i);
  if (!n) return std::unexpected(n.error());
  // Callers check the narrowed float, not the script's number: 24.0000001 becomes exactly 24 here
  // and passes the range in set_time.
  return float(*n);
}

VmResult<int> g_time_of_day(Call& c) {
  SkyParts w = world_or_blank(c.vm());
  float hour = 0;
  {
    // Nothing is read through this borrow. It is held for its lifetime, so that the sky is read
    // under the same guard that the changing globals take for writing.
    auto borrow = script_state(c.vm()).read();
    hour = w.sky.hour;
  }
  return push_number(c, hour);
}

VmResult<int> g_set_time(Call& c) {
  auto x = read_sky_number(c, 1);
  if (!x) return std::unexpected(x.error());
  // Both ends are allowed, so 0 and 24 pass; 24.5, -1, NaN and infinity are refused before the sky
  // is touched.
  if (!(std::isfinite(*x) && *x >= 0 && *x <= 24))
    return luau::vm_fail("set_time: time must be 0 to 24 hours, not " + float_text(*x));
  SkyParts w = world_or_blank(c.vm());
  auto borrow = script_state(c.vm()).write();
  // 24 is the same moment as 0 and is stored as 0, so after set_time(24) in a run, time_of_day()
  // answers 0. An hour such as 23.5 is kept as it is.
  w.sky.hour = *x == 24 ? 0.0f : *x;
  // Setting the time also switches the sky on, as set_time_speed and pause_time do, pause_time
  // even when it is called to resume.
  w.sky.enabled = true;
  return 0;
}

VmResult<int> g_set_time_speed(Call& c) {
  auto x = read_sky_number(c, 1);
  if (!x) return std::unexpected(x.error());
  // Zero is refused along with negatives, NaN and infinity: a day must have a finite length above
  // 0. Stopping the clock is the work of pause_time.
  if (!(std::isfinite(*x) && *x > 0))
    return luau::vm_fail("set_time_speed: day_minutes must be more than 0, not " + float_text(*x));
  SkyParts w = world_or_blank(c.vm());
  auto borrow = script_state(c.vm()).write();
  w.sky.day_minutes = *x;
  w.sky.enabled = true;
  return 0;
}

VmResult<int> g_pause_time(Call& c) {
  // Without an argument this is false, so pause_time() lets the clock run. The count is tested
  // first, so that a missing argument is not read.
  const bool paused = c.count() >= 1 && c.boolean(1);
  SkyParts w = world_or_blank(c.vm());
  auto borrow = script_state(c.vm()).write();
  w.sky.paused = paused;
  w.sky.enabled = true;
  return 0;
}

VmResult<int> g_weather(Call& c) {
  SkyParts w = world_or_blank(c.vm());
  std::string name, target;
  double progress = 1;
  {
    auto borrow = script_state(c.vm()).read();
    name = w.sky.weather;
    // With no change under way the target is the current weather and progress stays 1, so a script
    // need not treat settled weather as a special case.
    target = w.sky.target.value_or(name);
    // With 4 of 10 seconds gone this gives 0.4, and 12 of 10 is held at 1. A change of 0 seconds
    // counts as finished, which also avoids dividing by zero.
    if (w.sky.target) progress = w.sky.seconds > 0 ? std::clamp(double(w.sky.elapsed) / w.sky.seconds, 0.0, 1.0) : 1.0;
  }
  return push_value(c, new_record(c.vm(), {{"name", luau::Value::string(name)},
                                           {"target", luau::Value::string(target)},
                                           {"progress", luau::Value::number(progress)}}));
}

VmResult<int> g_set_weather(Call& c) {
  auto name = arg_text(c, 1);
  if (!name) return std::unexpected(name.error());
  auto seconds = read_sky_number(c, 2);
  if (!seconds) return std::unexpected(seconds.error());
  SkyParts w = world_or_blank(c.vm());
  // The lambda ends the write borrow before the error is raised. The sky judges the name and the
  // seconds, and its refusal reaches the script behind the global's name.
  Status done = [&] {
    auto borrow = script_state(c.vm()).write();
    return w.sky.set_weather(*name, *seconds);
  }();
  if (!done) return luau::vm_fail("set_weather: " + done.error().message);
  return 0;
}

// Worked out afresh on each call from the hour, latitude and day of the year, so in a run a
// set_time earlier in the same script already shows in the directions, the phase and is_night.
engine::SunMoon sun_moon_of(Call& c) {
  SkyParts w = world_or_blank(c.vm());
  auto borrow = script_state(c.vm()).read();
  return engine::sun_and_moon(w.sky.hour, w.sky.latitude, w.sky.day_of_year);
}

VmResult<int> g_sun_direction(Call& c) { return push_vec3(c, sun_moon_of(c).sun); }
VmResult<int> g_moon_direction(Call& c) { return push_vec3(c, sun_moon_of(c).moon); }
VmResult<int> g_moon_phase(Call& c) { return push_number(c, sun_moon_of(c).moon_lit); }
// About 6 degrees below the horizon: sin 6° is 0.1045.
VmResult<int> g_is_night(Call& c) { return push_bool(c, sun_moon_of(c).sun.y < -0.105f); }

VmResult<int> g_sky_events(Call& c) {
  SkyParts w = world_or_blank(c.vm());
  std::vector<engine::SkyEvent> events;
  {
    auto borrow = script_state(c.vm()).read();
    // The last tick's, then what this tick's scripts added (a weather jump).
    events = w.tick_events.sky;
    events.insert(events.end(), w.sky.events.begin(), w.sky.events.end());
  }
  return push_list(c, std::span<const engine::SkyEvent>(events), [&](const engine::SkyEvent& e) {
    // The presence of an hour picks the kind, not its value, so an hour event at midnight, with
    // hour 0, is still reported as "hour".
    return e.hour ? new_record(c.vm(), {{"kind", luau::Value::string("hour")},
                                      {"hour", luau::Value::number(*e.hour)}})
                : new_record(c.vm(), {{"kind", luau::Value::string("weather_end")},
                                      {"weather", luau::Value::string(e.weather)}});
  });
}

VmResult<int> g_anim_events(Call& c) {
  SkyParts w = world_or_blank(c.vm());
  std::vector<engine::AnimEvent> events;
  {
    auto borrow = script_state(c.vm()).read();
    // The list is copied so that the entity values and records below are made after the borrow has
    // ended.
    events = w.tick_events.anim;
  }
  return push_list(c, std::span<const engine::AnimEvent>(events), [&](const engine::AnimEvent& e) -> VmResult<luau::Value> {
    auto entity = entity_value(c.vm(), e.entity);
    // An entity that cannot be turned into a script value hands its error back to push_list in
    // place of a record; the event is not silently skipped here.
    if (!entity) return entity;
    return new_record(c.vm(), {{"entity", *entity},
                               {"event", luau::Value::string(e.event)},
                               {"clip", luau::Value::string(e.clip)}});
  });
}

VmResult<int> g_ai_events(Call& c) {
  SkyParts w = world_or_blank(c.vm());
  std::vector<engine::AiEvent> events;
  {
    auto borrow = script_state(c.vm()).read();
    events = w.tick_events.ai;
  }
  // Built as in anim_events: one record for each copied event, with the entity's error passed on
  // if its value cannot be made.
  return push_list(c, std::span<const engine::AiEvent>(events), [&](const engine::AiEvent& e) -> VmResult<luau::Value> {
    auto entity = entity_value(c.vm(), e.entity);
    if (!entity) return entity;
    return new_record(c.vm(), {{"entity", *entity},
                               {"from", luau::Value::string(e.from)},
                               {"to", luau::Value::string(e.to)},
                               {"reason", luau::Value::string(e.reason)}});
  });
}

VmResult<int> g_emit(Call& c) {
  auto name = arg_text(c, 1);
  if (!name) return std::unexpected(name.error());
  auto pos = read_vec3(c, 2);
  if (!pos) return std::unexpected(pos.error());
  // The name and the position are both read before the world is looked up, so a bad argument
  // starts nothing.
  SkyParts w = world_or_blank(c.vm());
  // At the emitter cap the particle system counts the one-shot as dropped.
  Status done = [&] {
    auto borrow = script_state(c.vm()).write();
    return w.particles.emit_at(*name, *pos);
  }();
  if (!done) return luau::vm_fail("emit: " + done.error().message);
  return 0;
}

VmResult<int> g_particles_count(Call& c) {
  SkyParts w = world_or_blank(c.vm());
  uint64_t live = 0;
  {
    auto borrow = script_state(c.vm()).read();
    // The count is a 64-bit integer that goes out as a double, which is exact up to 2^53.
    live = w.particles.live;
  }
  return push_number(c, double(live));
}

}  // namespace

// A row's signature is plain text that the compiler does not check against the function, so a
// change to a global's arguments must be made in both places.
void add_sky_globals(GlobalRows& globals) {
  globals.add({
      {"time_of_day", "time_of_day() -> float", g_time_of_day},
      {"set_time", "set_time(hours)", g_set_time},
      {"set_time_speed", "set_time_speed(day_minutes)", g_set_time_speed},
      {"pause_time", "pause_time(paused)", g_pause_time},
      {"weather", "weather() -> #{ name, target, progress }", g_weather},
      {"set_weather", "set_weather(name, seconds)", g_set_weather},
      {"sun_direction", "sun_direction() -> Vec3", g_sun_direction},
      {"moon_direction", "moon_direction() -> Vec3", g_moon_direction},
      {"moon_phase", "moon_phase() -> f32", g_moon_phase},
      {"is_night", "is_night() -> bool", g_is_night},
      {"sky_events", "sky_events() -> Array", g_sky_events},
      {"anim_events", "anim_events() -> Array", g_anim_events},
      {"ai_events", "ai_events() -> Array", g_ai_events},
      {"emit", "emit(name, pos)", g_emit},
      {"particles_count", "particles_count() -> int", g_particles_count},
  });
}

}  // namespace hv::play::api

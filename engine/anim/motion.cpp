/*
 * Moves, turns and scales entities along keyed clips, relative to the transform they had when the
 * clip started. start_motion turns a clip's JSON keys into typed channels and stores that
 * transform as the base; step_motion advances each runner and calls sample_motion, which combines
 * the base with the sampled values and writes the record. Since each result is computed afresh
 * from the base, rounding does not build up, but changes made to the record's transform in between
 * are overwritten. play_motion and apply_motion_component check speed and time where given;
 * start_motion itself refuses only an unknown clip.
 */
#include "engine/anim/motion.h"

#include <algorithm>
#include <cmath>

#include "engine/anim/frame_math.h"
#include "engine/math/rotation.h"
#include "engine/text/name_list.h"
#include "engine/world/entity_table.h"
#include "platform/text/quote.h"

namespace hv::engine {
namespace {

// A single number fills all three axes, so a scale key of 2 means 2, 2, 2.
Vec3 as_vec3(const MotionValue& v) {
  if (const float* u = std::get_if<float>(&v)) return {*u, *u, *u};
  const auto& a = std::get<std::array<float, 3>>(v);
  return {a[0], a[1], a[2]};
}

Vec3 lerp(Vec3 a, Vec3 b, float s) { return a + (b - a) * s; }

// std::get throws when the value holds a single number, so a rotation must have been parsed as
// three angles.
Quat key_rotation(const MotionValue& v) { return quat_from_euler_degrees(std::get<std::array<float, 3>>(v)); }

// The two keys around `t` and the blend between them (the same key twice
// outside the keyed range).
struct Span {
  const MotionKey* a;
  const MotionKey* b;
  float s;
};
Span span_at(const std::vector<MotionKey>& keys, float t) {
  // Needs at least one key, which start_motion ensures by dropping channels without any.
  if (keys.size() == 1 || t <= keys.front().time) return {&keys.front(), &keys.front(), 0};
  if (t > keys.back().time) return {&keys.back(), &keys.back(), 0};
  std::size_t i = 0;
  while (i + 2 < keys.size() && !(t <= keys[i + 1].time)) ++i;
  // Keys are expected in time order. With keys at 0, 1 and 3 and t at 2, the search stops at i =
  // 1, the width is 2 and s is 0.5.
  const float width = keys[i + 1].time - keys[i].time;
  const float s = width > 0 ? std::clamp((t - keys[i].time) / width, 0.0f, 1.0f) : 1.0f;
  return {&keys[i], &keys[i + 1], s};
}

float wrap(float time, float duration) {
  // fmod keeps the sign of the time, hence the correction: with a duration of 2, 4.5 gives 0.5 and
  // -0.5 gives 1.5.
  float t = std::fmod(time, duration);
  if (t < 0) t += std::fabs(duration);
  return t;
}

}  // namespace

Result<std::shared_ptr<const MotionDef>> find_motion_clip(const MotionState& state, const std::string& name) {
  auto it = state.clips.find(name);
  if (it != state.clips.end()) return it->second;
  std::vector<std::string> names;
  for (const auto& [n, def] : state.clips) names.push_back(n);
  return fail("no motion clip " + quote(name) + "; " + list_names_message("clips", names));
}

Status start_motion(MotionState& state, EntityId entity, const std::string& clip, float speed, float time,
                    EntityTable& entities) {
  Result<std::shared_ptr<const MotionDef>> def = find_motion_clip(state, clip);
  if (!def) return std::unexpected(def.error());
  MotionRunner runner;
  runner.clip = clip;
  runner.def = *def;
  float latest = 0;
  for (const ChannelDef& c : (*def)->channels) {
    MotionChannel channel{c.path, {}};
    for (const json::Value& key : c.keys) {
      // The clip was checked when it loaded; a key that fails now is skipped.
      if (!key.is_array() || key.items().size() != 2) continue;
      Result<MotionValue> value = parse_motion_value(c.path, key.items()[1]);
      if (!value) continue;
      const auto t = static_cast<float>(key.items()[0].as_double());
      latest = std::max(latest, t);
      // Converted once here, so that sampling can blend quaternions without going through the
      // angles each tick.
      const Quat rotation = c.path == MotionPath::Rotation ? key_rotation(*value) : Quat{};
      channel.keys.push_back({t, *value, rotation});
    }
    if (!channel.keys.empty()) runner.channels.push_back(std::move(channel));
  }
  // A clip without a duration above 0 lasts until its latest key. The tiny minimum keeps wrap from
  // taking fmod by 0, which gives NaN, when the only key is at 0.
  runner.duration = std::max((*def)->duration > 0 ? (*def)->duration : latest, 0.000001f);
  runner.time = (*def)->loop ? wrap(time, runner.duration) : std::min(time, runner.duration);
  runner.speed = speed;
  EntityRecord* record = entities.get_mut(entity);
  if (record) {
    runner.base_rotation = record->rotation;
    runner.base_position = record->position;
    runner.base_scale = record->scale;
  }
  // Replaces any running clip. The new base is the transform that clip last wrote, so the new
  // motion continues from there.
  MotionRunner& stored = state.runners.insert_or_assign(entity, std::move(runner)).first->second;
  // Sampled at once, so the record shows the start time before the first step_motion.
  if (record) sample_motion(stored, *record);
  return {};
}

void sample_motion(const MotionRunner& runner, EntityRecord& record) {
  // Neutral values, so a clip without a channel for one of these leaves that part at its base.
  Vec3 offset{0, 0, 0}, scale{1, 1, 1};
  Quat rotation;
  for (const MotionChannel& c : runner.channels) {
    const Span sp = span_at(c.keys, runner.time);
    switch (c.path) {
      case MotionPath::Position: offset = lerp(as_vec3(sp.a->value), as_vec3(sp.b->value), sp.s); break;
      case MotionPath::Scale: scale = lerp(as_vec3(sp.a->value), as_vec3(sp.b->value), sp.s); break;
      case MotionPath::Rotation:
        rotation = sp.a == sp.b ? sp.a->rotation : quat_slerp(sp.a->rotation, sp.b->rotation, sp.s);
        break;
    }
  }
  // With the base on the left, the sampled turn happens about the entity's own axes. The position
  // offset is not turned by the base.
  record.rotation = quat_product(runner.base_rotation, rotation);
  record.position = runner.base_position + offset;
  record.scale = {runner.base_scale.x * scale.x, runner.base_scale.y * scale.y, runner.base_scale.z * scale.z};
}

void step_motion(MotionState& state, EntityTable& entities, float dt) {
  // Written so that a NaN dt is refused along with zero, negative and infinite ones.
  if (state.runners.empty() || !(dt > 0 && std::isfinite(dt))) return;
  for (auto it = state.runners.begin(); it != state.runners.end();) {
    EntityRecord* record = entities.get_mut(it->first);
    if (!record) {
      it = state.runners.erase(it);
      continue;
    }
    MotionRunner& r = it->second;
    r.time += r.speed * dt;
    if (r.def->loop) {
      r.time = wrap(r.time, r.duration);
    } else if (r.time >= r.duration) {
      // The finished runner is kept, so it goes on writing the end transform each step.
      r.time = r.duration;
    }
    sample_motion(r, *record);
    ++it;
  }
}

Status validate_motion_component(const MotionState& state, const MotionField& block) {
  const MotionFull* full = std::get_if<MotionFull>(&block);
  const std::string& clip = full ? full->clip : std::get<std::string>(block);
  if (Result<std::shared_ptr<const MotionDef>> def = find_motion_clip(state, clip); !def) {
    return std::unexpected(def.error());
  }
  if (full) {
    if (!(std::isfinite(full->speed) && full->speed > 0)) return fail("motion.speed must be above 0");
    if (!(std::isfinite(full->time) && full->time >= 0)) return fail("motion.time must be 0 or more");
  }
  return {};
}

Status apply_motion_component(MotionState& state, EntityId entity, const MotionField& block, EntityTable& entities) {
  if (Status s = validate_motion_component(state, block); !s) return s;
  // A missing entity counts as success here and starts nothing, whereas play_motion reports it as
  // an error.
  if (!entities.get(entity)) return {};
  const MotionFull* full = std::get_if<MotionFull>(&block);
  if (full) return start_motion(state, entity, full->clip, full->speed, full->time, entities);
  return start_motion(state, entity, std::get<std::string>(block), 1, 0, entities);
}

Status play_motion(MotionState& state, EntityId entity, const std::string& clip, float speed, EntityTable& entities) {
  if (!(std::isfinite(speed) && speed > 0)) return fail("speed must be above 0");
  if (Result<std::shared_ptr<const MotionDef>> def = find_motion_clip(state, clip); !def) {
    return std::unexpected(def.error());
  }
  if (!entities.get(entity)) return fail("no entity " + std::to_string(entity));
  return start_motion(state, entity, clip, speed, 0, entities);
}

std::optional<MotionField> motion_component_field(const MotionState& state, EntityId entity) {
  auto it = state.runners.find(entity);
  if (it == state.runners.end()) return std::nullopt;
  const MotionRunner& runner = it->second;
  // Gives the full form even if the clip was started by name alone, with the current time, so
  // applying it again resumes there. The base transform is not part of it.
  return MotionField(MotionFull{runner.clip, runner.speed, runner.time});
}

}  // namespace hv::engine

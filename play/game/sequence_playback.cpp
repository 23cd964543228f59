/*
 * Plays one sequence at a time over the engine's camera and entities. Playing resolves the track
 * names once and poses time 0; each step then advances the time, poses again and fires the events
 * that came due, until the end hands the camera controls back. Poses are computed from the
 * playback's time, so stepping, seeking and skipping share one function. Events depend on a cursor
 * instead, which seeking has to place anew. What happened is queued for the scripts, and
 * publishing copies that queue without clearing it.
 */
#include "play/game/sequence_playback.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <variant>

#include "audio/engine/audio_engine.h"
#include "engine/core/engine.h"
#include "engine/math/rotation.h"

namespace hv::play {

namespace {

constexpr float kDegToRad = 0.017453292f;
// Just short of a quarter turn (about 1.5708): a pitch key of 90 degrees becomes 1.55 radians,
// about 88.8 degrees.
constexpr float kPitchLimit = 1.55f;

// Maps the fraction of a segment to the share of the later key's value. Smooth starts and ends
// with no slope: u = 0.25 gives 0.0625 * 2.5 = 0.156. Step stays at 0, so the earlier value holds
// until the later key's own time is reached.
float eased(Ease ease, float u) {
  switch (ease) {
    case Ease::Linear: return u;
    case Ease::Smooth: return u * u * (3 - 2 * u);
    case Ease::Step: return 0;
  }
  return u;
}

// The keys that give a channel, in file order, sampled at `t`: the first
// key's value up to its time, the last key's after it, else the segment's
// two values and the eased fraction (the later key's ease).
template <typename Key, typename Get, typename Mix>
auto sample(const std::vector<Key>& keys, float t, Get get, Mix mix) -> decltype(std::optional(*get(keys[0]))) {
  const Key* first = nullptr;
  const Key* before = nullptr;  // last key with time <= t
  const Key* after = nullptr;   // first key with time > t
  for (const Key& k : keys) {
    // Keys without this channel are passed over, so a segment can span them: with positions at 0
    // and 4 and a key at 2 that gives only fov, the position at 2 is still blended at u = 0.5.
    if (!get(k)) continue;
    if (!first) first = &k;
    if (k.t <= t) {
      // Overwritten by each later match, so with keys at 1, 2 and 2 the second of the pair applies
      // at t = 2. Keys must be in time order for `before` and `after` to be neighbours.
      before = &k;
    } else if (!after) {
      after = &k;
    }
  }
  if (!first) return std::nullopt;
  if (t <= first->t) return *get(*first);
  // Past the last key. `before` is set here, since a key gives the channel and none lies after t.
  if (!after) return *get(*before);
  if (!before) return *get(*after);
  const float span = after->t - before->t;
  const float u = span <= 0 ? 1.0f : std::clamp((t - before->t) / span, 0.0f, 1.0f);
  return mix(*get(*before), *get(*after), eased(after->ease, u));
}

float lerp(float a, float b, float e) { return a + (b - a) * e; }
std::array<float, 3> lerp3(const std::array<float, 3>& a, const std::array<float, 3>& b, float e) {
  return {lerp(a[0], b[0], e), lerp(a[1], b[1], e), lerp(a[2], b[2], e)};
}
// Degrees, the shorter way round.
float lerp_angle(float a, float b, float e) {
  // Adding 540 (a turn and a half) and later taking off 180 brings the difference into -180 up to
  // 180. From 350 to 10: -340 + 540 = 200, less 180 is +20, so halfway is 360, not 180.
  float d = std::fmod(b - a + 540.0f, 360.0f);
  // fmod keeps the sign of its first argument, so a difference below -540 comes out negative and
  // needs one more turn.
  if (d < 0) d += 360.0f;
  return a + (d - 180.0f) * e;
}
std::array<float, 3> scale3(const engine::ScaleDesc& s) {
  if (const float* f = std::get_if<float>(&s)) return {*f, *f, *f};
  return std::get<std::array<float, 3>>(s);
}
engine::Vec3 vec(const std::array<float, 3>& a) { return {a[0], a[1], a[2]}; }

void pose_camera(engine::Camera& cam, const std::vector<CamKey>& keys, float t) {
  // Position goes first because the look_at direction below is measured from the camera's new
  // place.
  const auto position = sample(keys, t, [](const CamKey& k) { return k.position; }, lerp3);
  if (position) cam.position = vec(*position);
  const auto look_at = sample(keys, t, [](const CamKey& k) { return k.look_at; }, lerp3);
  // A look_at anywhere in the keys overrides yaw and pitch keys for the whole sequence.
  if (look_at) {
    engine::Vec3 d{(*look_at)[0] - cam.position.x, (*look_at)[1] - cam.position.y, (*look_at)[2] - cam.position.z};
    const float len2 = d.x * d.x + d.y * d.y + d.z * d.z;
    // Closer than 0.0001 units there is no usable direction, and dividing by the length could give
    // NaN; the camera keeps the angles it has.
    if (len2 > 1e-8f) {
      const float len = std::sqrt(len2);
      d = {d.x / len, d.y / len, d.z / len};
      // Yaw 0 faces -z: a target straight along -z gives atan2(0, 1) = 0, and one along +x gives
      // minus a quarter turn.
      cam.yaw = std::atan2(-d.x, -d.z);
      // Rounding can leave d.y slightly beyond 1, where asin would return NaN.
      cam.pitch = std::asin(std::clamp(d.y, -1.0f, 1.0f));
    }
  } else {
    if (auto yaw = sample(keys, t, [](const CamKey& k) { return k.yaw; }, lerp_angle)) cam.yaw = *yaw * kDegToRad;
    if (auto pitch = sample(keys, t, [](const CamKey& k) { return k.pitch; }, lerp))
      cam.pitch = std::clamp(*pitch * kDegToRad, -kPitchLimit, kPitchLimit);
  }
  if (auto fov = sample(keys, t, [](const CamKey& k) { return k.fov; }, lerp)) cam.fov = *fov * kDegToRad;
}

}  // namespace

float sequence_duration(const SequenceDef& def) {
  // An explicit length wins even over later keys and events: with length 5, an event at 6 never
  // comes due, as the playback's time is capped at 5.
  if (def.length) return *def.length;
  float end = 0;
  for (const CamKey& k : def.camera) end = std::max(end, k.t);
  for (const Track& track : def.tracks)
    for (const EntKey& k : track.keys) end = std::max(end, k.t);
  for (const Event& e : def.events) end = std::max(end, e.t);
  return end;
}

std::string missing_sequence_text(const SequenceMap& sequences, std::string_view name) {
  std::vector<std::string> names;
  for (const auto& [n, def] : sequences) names.push_back(n);
  return missing_sequence_text(names, name);
}

std::string_view sequence_event_kind_name(SequenceEventKind kind) {
  switch (kind) {
    case SequenceEventKind::Started: return "started";
    case SequenceEventKind::Cue: return "cue";
    case SequenceEventKind::Done: return "done";
    case SequenceEventKind::Skipped: return "skipped";
    case SequenceEventKind::Stopped: return "stopped";
  }
  return "";
}

void apply_sequence_at(engine::Engine& engine, const SequencePlayback& playback) {
  const SequenceDef& def = *playback.def;
  const float t = std::min(playback.time, sequence_duration(def));
  if (playback.saved_camera) pose_camera(engine.camera, def.camera, t);
  for (std::size_t i = 0; i < def.tracks.size() && i < playback.bindings.size(); ++i) {
    if (!playback.bindings[i]) continue;
    engine::EntityRecord* record = engine.entities.get_mut(*playback.bindings[i]);
    if (!record) continue;  // removed while the sequence plays
    const std::vector<EntKey>& keys = def.tracks[i].keys;
    if (auto p = sample(keys, t, [](const EntKey& k) { return k.position; }, lerp3)) record->position = vec(*p);
    // Each angle on its own, then one quaternion: these may turn the long way.
    if (auto r = sample(keys, t, [](const EntKey& k) { return k.rotation; }, lerp3))
      record->rotation = engine::quat_from_euler_degrees(*r);
    // Both forms of scale become three numbers before sampling, so they can blend: halfway between
    // 2 and (2, 4, 2) is (2, 3, 2).
    const auto scale_of = [](const EntKey& k) {
      return k.scale ? std::optional(scale3(*k.scale)) : std::nullopt;
    };
    if (auto s = sample(keys, t, scale_of, lerp3)) record->scale = vec(*s);
  }
}

std::vector<const Event*> due_sequence_events(SequencePlayback& playback) {
  std::vector<const Event*> due;
  const std::vector<Event>& events = playback.def->events;
  // Stops at the first event not yet due, so the list must be in time order. With events at 1, 1
  // and 3 and time 1.5, two are returned and the cursor rests at 2. The pointers lead into the
  // definition and last only as long as it does.
  while (playback.event_cursor < events.size() && events[playback.event_cursor].t <= playback.time)
    due.push_back(&events[playback.event_cursor++]);
  return due;
}

Status SequencePlayer::play(engine::Engine& engine, std::string_view name, const Report& report) {
  auto found = sequences.find(name);
  if (found == sequences.end()) return fail(missing_sequence_text(sequences, name));
  // The old sequence must end before the camera is saved below; otherwise the fly and walk flags
  // it switched off would be saved as the player's own.
  if (playing) end(engine, SequenceEventKind::Stopped);
  SequencePlayback playback;
  playback.name = found->first;
  playback.def = found->second;
  std::vector<std::string> unbound;
  for (const Track& track : playback.def->tracks) {
    playback.bindings.push_back(engine.entities.first_named(track.entity));
    if (!playback.bindings.back()) unbound.push_back(track.entity);
  }
  if (!playback.def->camera.empty()) {
    engine::Camera& cam = engine.camera;
    playback.saved_camera = SavedCamera{cam.position, cam.yaw, cam.pitch, cam.fov, cam.fly, cam.walk};
    // The sequence alone moves the camera.
    cam.fly = false;
    cam.walk = false;
  }
  // Poses time 0 at once, but fires nothing: events at 0 wait for the first step.
  apply_sequence_at(engine, playback);
  events.push_back({playback.name, SequenceEventKind::Started, std::nullopt});
  playing = std::move(playback);
  for (const std::string& entity : unbound)
    report("sequences/" + playing->name + ".json: no entity is named " + entity + ", so its track does nothing");
  return {};
}

void SequencePlayer::seek(engine::Engine& engine, float seconds) {
  if (!playing) return;
  SequencePlayback playback = std::move(*playing);
  playing.reset();
  float length = sequence_duration(*playback.def);
  playback.time = std::clamp(seconds, 0.0f, length);
  const std::vector<Event>& list = playback.def->events;
  // Stays at the end of the list when no event lies at or after the new time. With events at 1, 2
  // and 3, seeking to 2 sets the cursor to 1; seeking backwards makes events that already fired
  // due again.
  playback.event_cursor = list.size();
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].t >= playback.time) {
      playback.event_cursor = i;
      break;
    }
  apply_sequence_at(engine, playback);
  playing = std::move(playback);
}

void SequencePlayer::skip(engine::Engine& engine) {
  if (!playing) return;
  // Set before posing and collecting, so both see the final time.
  playing->time = sequence_duration(*playing->def);
  apply_sequence_at(engine, *playing);
  for (const Event* e : due_sequence_events(*playing))
    if (e->cue) events.push_back({playing->name, SequenceEventKind::Cue, e->cue});
  end(engine, SequenceEventKind::Skipped);
}

void SequencePlayer::end(engine::Engine& engine, SequenceEventKind kind) {
  if (!playing) return;
  SequencePlayback playback = std::move(*playing);
  playing.reset();
  if (const std::optional<SavedCamera>& saved = playback.saved_camera) {
    engine::Camera& cam = engine.camera;
    cam.fly = saved->fly;
    cam.walk = saved->walk;
    // The fly and walk flags come back in either case; without restore_camera the view stays where
    // the last pose left it.
    if (playback.def->restore_camera) {
      cam.position = saved->position;
      cam.yaw = saved->yaw;
      cam.pitch = saved->pitch;
      cam.fov = saved->fov;
    }
  }
  events.push_back({playback.name, kind, std::nullopt});
}

void SequencePlayer::step(engine::Engine& engine, float seconds, const Report& report) {
  if (!playing) return;
  const float duration = sequence_duration(*playing->def);
  playing->time = std::min(playing->time + seconds, duration);
  apply_sequence_at(engine, *playing);
  for (const Event* e : due_sequence_events(*playing)) {
    if (e->sound) {
      audio::PlayOptions options;
      options.volume = e->volume.value_or(1.0f);
      options.bus = e->bus.value_or(audio::Bus::Sfx);
      // A sound that can't play is reported, and the event's cue still goes out.
      if (auto voice = engine.audio.play(*e->sound, options, std::nullopt, engine.sound_attachments); !voice)
        report("sequences/" + playing->name + ".json: " + voice.error().message);
    }
    if (e->cue) events.push_back({playing->name, SequenceEventKind::Cue, e->cue});
  }
  // Checked after the events, so one at exactly the final time fires before "done". A sequence of
  // length 0 is done on its first step.
  if (playing->time >= duration) end(engine, SequenceEventKind::Done);
}

// Rebuilds the view from scratch, so publishing twice doesn't double the events.
void SequencePlayer::publish(SequenceView& view) const {
  view.names.clear();
  for (const auto& [n, def] : sequences) view.names.push_back(n);
  view.playing.reset();
  view.time = 0;
  if (playing) {
    view.playing = playing->name;
    view.time = playing->time;
  }
  view.events.clear();
  for (const SequenceEvent& e : events)
    view.events.push_back({e.sequence, std::string(sequence_event_kind_name(e.kind)), e.cue});
}

}  // namespace hv::play

/*
 * Keeps the game-side tables of sounds, voices and levels, and turns changes to them into mixer
 * commands. A played name is looked up in `sound_index`, its data is copied and handed to the
 * mixer, and the voice stays in `playing` until `update` sees it stopped and frees its handles.
 * `update` has to run regularly, since it also moves ducking and reverb on and takes in the sounds
 * queued by loaders. Without a mixer the sounds, levels and zones are still tracked, but no voice
 * enters `playing`.
 */
#include "audio/engine/audio_engine.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "audio/engine/gain.h"
#include "audio/mixer/sdl_output.h"
#include "platform/text/quote.h"

namespace hv::audio {
namespace {

// Ramp lengths in seconds. A level that jumps in one step can be heard as a click, so even
// immediate changes get a short ramp.
constexpr Tween kLevelRamp{0.01f};
constexpr Tween kStopAllRamp{0.02f};
constexpr Tween kReverbParamRamp{0.3f};
constexpr Tween kReverbSendRamp{0.1f};

std::size_t index_of(Bus b) { return static_cast<std::size_t>(b); }

// The graph every engine with a mixer plays through; the first failure names
// its step.
Result<std::unique_ptr<MixerParts>> build_graph(std::unique_ptr<Mixer> mixer) {
  auto parts = std::make_unique<MixerParts>();
  Mixer& m = *mixer;
  parts->main = m.main_track();
  Result<ListenerHandle> listener = m.add_listener({}, {});
  if (!listener) return fail("no audio listener: " + listener.error().message);
  parts->listener = *listener;
  // The reverb track starts silent; `update_reverb_zone` raises its volume once the listener is
  // inside a zone.
  Result<Mixer::SendTrack> send = m.add_send_track(kSilenceDb, ReverbSettings{0.9f, 0.1f, 1.0f, 1.0f});
  if (!send) return fail("no reverb track: " + send.error().message);
  parts->reverb_send = send->track;
  parts->reverb = send->reverb;
  for (Bus b : kAllBuses) {
    TrackSettings s;
    s.volume_db = 0;
    s.sound_capacity = 128;
    // Every positioned voice takes a sub-track of its own under its bus, so the two buses with the
    // larger capacity can hold more of them at once.
    s.sub_track_capacity = (b == Bus::Sfx || b == Bus::Voice) ? 512 : 64;
    // Music and ui stay dry.
    if (b == Bus::Sfx || b == Bus::Voice) s.sends.push_back({send->track, 0});
    Result<TrackHandle> t = m.add_sub_track(parts->main, s);
    if (!t) return fail(std::string("no ") + bus_name(b) + " bus: " + t.error().message);
    parts->buses[index_of(b)] = *t;
  }
  // Ownership moves only once the graph is complete. An early return above destroys the mixer
  // together with the half-built parts.
  parts->mixer = std::move(mixer);
  return parts;
}

// Integer division rounds down: 1572864 bytes, one and a half MB, prints as "1".
std::string whole_mb(uint64_t bytes) { return std::to_string(bytes / kMiB); }

}  // namespace

// Defined here because the header only forward-declares SdlOutput, and a unique_ptr needs the
// complete type to destroy it.
MixerParts::MixerParts() = default;
MixerParts::MixerParts(MixerParts&&) noexcept = default;
MixerParts::~MixerParts() {
  // The device stops asking for frames before the mixer goes.
  output.reset();
  mixer.reset();
}

VoiceSettings voice_settings(const PlayOptions& o) {
  VoiceSettings s;
  s.volume_db = gain_to_db(o.volume);
  // The finite test comes first because std::clamp hands a NaN straight back.
  s.rate = std::isfinite(o.pitch) ? std::clamp(static_cast<double>(o.pitch), 0.05, 16.0) : 1.0;
  s.loop = o.loop;
  s.max_distance = std::isfinite(o.max_distance) ? std::max(o.max_distance, 0.2f) : 30.0f;
  // Keeps the minimum below the maximum: a maximum of 30 gives 1, and the smallest maximum, 0.2,
  // gives 0.1.
  s.min_distance = std::min(0.5f * s.max_distance, 1.0f);
  return s;
}

AudioEngine::AudioEngine(std::unique_ptr<MixerParts> parts, std::string status_text)
    : mixer(std::move(parts)), status(std::move(status_text)) {
  device_open = mixer != nullptr;
}

AudioEngine AudioEngine::silent(std::string status_text) { return AudioEngine(nullptr, std::move(status_text)); }

AudioEngine::AudioEngine(AudioEngine&&) noexcept = default;
AudioEngine& AudioEngine::operator=(AudioEngine&&) noexcept = default;
AudioEngine::~AudioEngine() = default;

std::vector<std::string> AudioEngine::sound_names() const {
  std::vector<std::string> names;
  names.reserve(sound_index.size());
  for (const auto& [name, index] : sound_index) names.push_back(name);
  std::sort(names.begin(), names.end());
  return names;
}

AudioResult<SoundIndex> AudioEngine::add_sound(std::string_view name, SoundData data) {
  auto found = sound_index.find(std::string(name));
  // The sound being replaced is not counted against the limit. With 900 MB in use, swapping a 300
  // MB sound for one of 400 MB is checked as 600 + 400 = 1000 MB, which fits in 1024. A refusal
  // returns before anything has changed.
  const uint64_t old = found != sound_index.end() ? sounds[found->second].memory_cost() : 0;
  const uint64_t others = memory_used - old;
  const uint64_t cost = data.memory_cost();
  if (others + cost > memory_limit) {
    return std::unexpected(AudioError::memory_full(std::string(name) + " needs " + whole_mb(cost) + " MB and " +
                                                   whole_mb(others) + " MB are in use; the limit is " +
                                                   whole_mb(memory_limit) + " MB"));
  }
  memory_used = others + cost;
  if (found != sound_index.end()) {
    // Voices playing the old frames keep them until they are dropped.
    sounds[found->second] = std::move(data);
    return found->second;
  }
  // The index is the position in `sounds`, which is why a replacement is written in place and
  // keeps its index valid.
  SoundIndex index = static_cast<SoundIndex>(sounds.size());
  sounds.push_back(std::move(data));
  sound_index.emplace(std::string(name), index);
  return index;
}

Result<VoiceId> AudioEngine::play(std::string_view name, const PlayOptions& options, std::optional<EntityPlace> at,
                                  std::vector<SoundAttachment>& attachments) {
  auto found = sound_index.find(std::string(name));
  if (found == sound_index.end()) {
    std::vector<std::string> names = sound_names();
    if (names.empty()) return fail("no sound " + quote(name) + "; there are no sounds loaded");
    std::string list;
    for (const std::string& n : names) {
      if (!list.empty()) list += ", ";
      list += n;
    }
    return fail("no sound " + quote(name) + "; loaded: " + list);
  }
  bool positioned = options.positioned;
  Vec3 position = options.position;
  // An entity's position overrides the one in the options and makes the voice positioned even if
  // they asked for a flat one.
  if (at) {
    if (!at->position) return fail("entity " + std::to_string(at->entity) + " is gone");
    positioned = true;
    position = *at->position;
  }
  const VoiceId voice = next_voice++;
  if (mixer) {
    Mixer& m = *mixer->mixer;
    const VoiceSettings vs = voice_settings(options);
    // A copy, so the volume, rate and loop of this one play do not change the stored sound.
    SoundData data = sounds[found->second];
    data.settings.volume_db = vs.volume_db;
    data.settings.rate = vs.rate;
    data.settings.loop = vs.loop;
    const TrackHandle bus_track = mixer->buses[index_of(options.bus)];
    // Stays empty for a flat voice, which then plays directly on the bus track.
    TrackHandle own;
    if (positioned) {
      TrackSettings ts;
      ts.spatial = Spatial{mixer->listener, position, vs.min_distance, vs.max_distance};
      Result<TrackHandle> t = m.add_sub_track(bus_track, ts);
      if (!t) return fail(AudioError::play(t.error().message).message());
      own = *t;
    }
    Result<SoundHandle> sound = m.play(own ? own : bus_track, data);
    if (!sound) {
      // No table entry refers to the new track yet, so it has to be released here or nothing would
      // free it.
      if (own) m.release(own);
      return fail(AudioError::play(sound.error().message).message());
    }
    // Without a mixer the id is still returned, but `is_playing` is false for it, and an
    // attachment made for it is dropped by the next `update_sound_positions`.
    playing.emplace(voice, PlayingSound{*sound, own, options.bus});
  }
  if (at) attachments.push_back({voice, at->entity});
  return voice;
}

// Only starts the fade. The voice stays in `playing`, and keeps ducking other buses, until
// `update` finds it stopped. An unknown or finished id is ignored.
void AudioEngine::stop_sound(VoiceId voice, float fade_seconds) {
  auto it = playing.find(voice);
  if (it == playing.end() || !mixer) return;
  mixer->mixer->stop(it->second.sound, secs_to_tween(fade_seconds));
}

void AudioEngine::stop_all() {
  if (!mixer) return;
  // Entries are left in place for `update` to release, so the map is not changed while it is being
  // walked.
  for (const auto& [voice, p] : playing) mixer->mixer->stop(p.sound, kStopAllRamp);
}

void AudioEngine::set_sound_volume(VoiceId voice, float gain) {
  // Written as a negated comparison so that NaN becomes 0 along with the negative gains.
  if (!(gain >= 0)) gain = 0;
  auto it = playing.find(voice);
  if (it == playing.end() || !mixer) return;
  mixer->mixer->set_volume(it->second.sound, gain_to_db(gain), kLevelRamp);
}

void AudioEngine::set_sound_position(VoiceId voice, Vec3 position) {
  auto it = playing.find(voice);
  // A flat voice has no track of its own to move, so the call does nothing for it.
  if (it == playing.end() || !mixer || !it->second.positioned) return;
  mixer->mixer->set_position(it->second.positioned, position, kLevelRamp);
}

void AudioEngine::apply_bus_level(Bus bus, Tween tween) {
  if (!mixer) return;
  const std::size_t i = index_of(bus);
  // The set volume and the ducking gain are stored apart and multiplied only here, so the end of
  // ducking brings back the volume that was set. A bus at 0.5 ducked to 0.4 plays at 0.2, about
  // -14 dB.
  mixer->mixer->set_volume(mixer->buses[i], gain_to_db(bus_volumes[i] * duck_levels[i]), tween);
}

void AudioEngine::set_bus_volume(Bus bus, float gain) {
  if (!std::isfinite(gain)) {
    gain = 1;
  } else if (gain < 0) {
    gain = 0;
  }
  // Stored even without a mixer, so `bus_volume` reads it back. Large gains are kept as given and
  // limited only on conversion: 10 reads back as 10 but plays as 8 when nothing ducks the bus.
  bus_volumes[index_of(bus)] = gain;
  apply_bus_level(bus, kLevelRamp);
}

void AudioEngine::set_master_volume(float gain) {
  if (!(gain >= 0)) gain = 0;
  if (mixer) mixer->mixer->set_volume(mixer->main, gain_to_db(gain), kLevelRamp);
}

void AudioEngine::set_listener(Vec3 position, Quat orientation) {
  // Remembered without a mixer too, because `update_reverb_zone` picks the zone from it.
  if (is_finite(position)) listener_position = position;
  if (!mixer) return;
  mixer->mixer->set_position(mixer->listener, listener_position, kLevelRamp);
  mixer->mixer->set_orientation(mixer->listener, orientation, kLevelRamp);
}

// Needs a mixer; `update` calls it only when there is one, and erases the table entry right after.
void AudioEngine::release_voice(const PlayingSound& voice) {
  Mixer& m = *mixer->mixer;
  // A positioned voice's track takes its sound with it.
  if (voice.positioned) {
    m.release(voice.positioned);
  } else {
    m.release(voice.sound);
  }
}

void AudioEngine::update_ducking() {
  std::array<bool, kBusCount> busy{};
  for (const auto& [voice, p] : playing) busy[index_of(p.bus)] = true;
  // A bus that no active rule ducks goes back to 1. Where several active rules duck the same bus,
  // the lowest volume wins.
  std::array<float, kBusCount> target{1, 1, 1, 1};
  for (const Duck& d : ducking) {
    if (busy[index_of(d.under)]) target[index_of(d.bus)] = std::min(target[index_of(d.bus)], d.volume);
  }
  for (Bus b : kAllBuses) {
    const std::size_t i = index_of(b);
    // Skips buses already at their target, so a settled bus sends no command each tick.
    if (std::fabs(target[i] - duck_levels[i]) < 0.0001f) continue;
    float length;
    if (target[i] < duck_levels[i]) {
      // Going down takes the shortest attack and going up the longest release, over all rules for
      // the bus whether active or not. Attacks of 0.1 and 0.5 give 0.1; releases of 0.4 and 1 give
      // 1. An attack is capped at 10 seconds.
      length = 10;
      for (const Duck& d : ducking) {
        if (d.bus == b) length = std::min(length, d.attack);
      }
    } else {
      // Remains 0 when a new config has no rule left for the bus, which then returns to full level
      // at once.
      length = 0;
      for (const Duck& d : ducking) {
        if (d.bus == b) length = std::max(length, d.release);
      }
    }
    // Holds the target, not the momentary level: the mixer does the ramp, and the next tick must
    // see the change as done.
    duck_levels[i] = target[i];
    apply_bus_level(b, secs_to_tween(length));
  }
}

void AudioEngine::update_reverb_zone() {
  std::optional<std::size_t> chosen;
  float best = 0;
  const float l[3] = {listener_position.x, listener_position.y, listener_position.z};
  for (std::size_t z = 0; z < reverb_zones.size(); ++z) {
    const ReverbZone& zone = reverb_zones[z];
    float depth = 0;
    for (std::size_t a = 0; a < 3; ++a) {
      // Distance from the listener to the nearest face along this axis, negative outside. The
      // smallest of the three is the depth: in a box of size 10 centred on the origin, a listener
      // at (4, 0, 0) gets 1, 5 and 5, so 1. A fade of 2 then makes the weight 0.5.
      float d = zone.size[a] / 2 - std::fabs(l[a] - zone.center[a]);
      depth = a == 0 ? d : std::min(depth, d);
    }
    // A listener exactly on a face counts as outside, and so does a NaN depth.
    if (!(depth > 0)) continue;
    const float weight = zone.fade > 0 ? std::min(depth / zone.fade, 1.0f) : 1.0f;
    // The comparison is strict, so of equally weighted zones the first in the list wins.
    if (!chosen || weight > best) {
      chosen = z;
      best = weight;
    }
  }
  if (chosen) {
    if (reverb_active && reverb_zone == *chosen && reverb_weight == best) return;
    const bool new_zone = !reverb_active || reverb_zone != *chosen;
    reverb_active = true;
    reverb_zone = *chosen;
    reverb_weight = best;
    if (mixer) {
      const ReverbZone& zone = reverb_zones[*chosen];
      Mixer& m = *mixer->mixer;
      // Room and damping belong to the zone and are sent on entry only; the volume follows the
      // weight as the listener moves.
      if (new_zone) {
        m.set_feedback(mixer->reverb, zone.room, kReverbParamRamp);
        m.set_damping(mixer->reverb, zone.damping, kReverbParamRamp);
      }
      m.set_volume(mixer->reverb_send, gain_to_db(best * zone.mix), kReverbSendRamp);
    }
    return;
  }
  // Sends the fade-out once, on the tick the listener leaves the last zone.
  if (reverb_active) {
    reverb_active = false;
    if (mixer) mixer->mixer->set_volume(mixer->reverb_send, kSilenceDb, kReverbParamRamp);
  }
}

std::vector<std::string> AudioEngine::update() {
  std::vector<std::string> messages;
  if (mixer) {
    Mixer& m = *mixer->mixer;
    // Finished voices go first, so that ducking below no longer counts them.
    for (auto it = playing.begin(); it != playing.end();) {
      if (m.state(it->second.sound) == PlaybackState::Stopped) {
        release_voice(it->second);
        it = playing.erase(it);
      } else {
        ++it;
      }
    }
    m.collect();
  }
  update_ducking();
  update_reverb_zone();
  // Loaders hand sounds over through the queue, so the tables are changed only on the engine's own
  // thread. A failed load adds a message and the rest are still taken. Moving from an engine
  // leaves this pointer null, so a moved-from engine must not be updated.
  while (std::optional<LoadedSound> loaded = load_queue->try_recv()) {
    if (!loaded->result) {
      messages.push_back(loaded->name + ": " + loaded->result.error().message());
      continue;
    }
    AudioResult<SoundIndex> added = add_sound(loaded->name, std::move(*loaded->result));
    if (!added) messages.push_back(loaded->name + ": " + added.error().message());
  }
  return messages;
}

void AudioEngine::apply_config(AudioConfig config) {
  ducking = std::move(config.ducking);
  reverb_zones = std::move(config.reverb_zones);
  // The old index would point into the new list. Clearing the flag makes the next `update` choose
  // again and send that zone's room and damping.
  reverb_active = false;
  if (mixer) mixer->mixer->set_volume(mixer->reverb_send, kSilenceDb, kReverbParamRamp);
}

std::optional<std::string> AudioEngine::reverb_zone_name() const {
  if (reverb_active && reverb_zone < reverb_zones.size()) return reverb_zones[reverb_zone].name;
  return std::nullopt;
}

AudioEngine create_audio_engine() {
  Result<std::unique_ptr<SdlOutput>> output = SdlOutput::open();
  if (!output) return AudioEngine::silent("no audio output: " + output.error().message);
  // The output is opened first because the mixer runs at its sample rate, and started only after
  // the graph is complete.
  Result<std::unique_ptr<MixerParts>> parts = build_graph(std::make_unique<Mixer>((*output)->sample_rate()));
  if (!parts) return AudioEngine::silent(parts.error().message);
  // Read before `output` is moved into the parts.
  std::string status = "Playing on " + (*output)->device_name();
  (*output)->start(*(*parts)->mixer);
  (*parts)->output = std::move(*output);
  return AudioEngine(std::move(*parts), std::move(status));
}

AudioEngine create_offline_audio_engine(uint32_t sample_rate) {
  Result<std::unique_ptr<MixerParts>> parts = build_graph(std::make_unique<Mixer>(sample_rate));
  if (!parts) return AudioEngine::silent(parts.error().message);
  return AudioEngine(std::move(*parts), "Playing on the offline renderer");
}

void update_sound_positions(AudioEngine& audio, std::vector<SoundAttachment>& attachments,
                            const std::function<std::optional<Vec3>(uint64_t entity)>& position_of) {
  // The predicate also moves the voice. When the entity is gone only the attachment is dropped;
  // the voice plays on at its last position.
  std::erase_if(attachments, [&](const SoundAttachment& a) {
    if (!audio.is_playing(a.voice)) return true;
    std::optional<Vec3> at = position_of(a.entity);
    if (!at) return true;
    audio.set_sound_position(a.voice, *at);
    return false;
  });
}

}  // namespace hv::audio

#pragma once
// The game's whole sound state: named sounds in memory, voices playing them
// on four buses (flat, at a point, or following an entity), bus, voice and
// master volumes, ducking and reverb zones from audio.json. It belongs to
// one thread (the simulation thread, or a play-test runner's); the mixer it
// drives renders on the output device's thread.
//
// An engine may have no mixer (muted, headless, no device): it then keeps
// all its bookkeeping and every operation still succeeds, silently.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "audio/engine/audio_config.h"
#include "audio/engine/audio_error.h"
#include "audio/engine/bus.h"
#include "audio/mixer/mixer.h"
#include "audio/mixer/sound_data.h"
#include "audio/mixer/space.h"
#include "platform/core/result.h"
#include "platform/threads/channel.h"

namespace hv::audio {

class SdlOutput;

using VoiceId = uint64_t;
using SoundIndex = uint32_t;

// Sizes in messages are whole MB of this many bytes.
inline constexpr uint64_t kMiB = 1048576;

// Filled completely by every caller.
struct PlayOptions {
  bool positioned = false;
  Vec3 position;  // metres; ignored unless positioned
  float volume = 1;  // linear gain
  float pitch = 1;   // playback-rate factor
  float max_distance = 30;
  bool loop = false;
  Bus bus = Bus::Sfx;
};

// What a voice's options come to in the mixer.
struct VoiceSettings {
  float volume_db = 0;
  double rate = 1;  // the pitch within 0.05..16, 1 when not finite
  bool loop = false;
  float min_distance = 1;  // positioned voices only
  float max_distance = 30;
};
VoiceSettings voice_settings(const PlayOptions& options);

// A voice that follows an entity; the engine keeps the list beside the
// audio engine.
struct SoundAttachment {
  VoiceId voice = 0;
  uint64_t entity = 0;
  bool operator==(const SoundAttachment&) const = default;
};

// An entity a voice is to play at, as the engine sees it now: no position
// when the entity is gone.
struct EntityPlace {
  uint64_t entity = 0;
  std::optional<Vec3> position;
};

// Everything the mixer gave out when the engine was made. The output goes
// first when this is dropped, so the device stops before the mixer does.
struct MixerParts {
  std::unique_ptr<Mixer> mixer;
  TrackHandle main;
  std::array<TrackHandle, kBusCount> buses;
  ListenerHandle listener;
  TrackHandle reverb_send;
  EffectHandle reverb;
  std::unique_ptr<SdlOutput> output;  // none when rendered offline

  MixerParts();
  MixerParts(MixerParts&&) noexcept;
  ~MixerParts();
};

struct PlayingSound {
  SoundHandle sound;
  TrackHandle positioned;  // the voice's own positioned track, if any
  Bus bus = Bus::Sfx;
};

// A sound decoded or made on another thread, handed over through the queue.
struct LoadedSound {
  std::string name;
  AudioResult<SoundData> result;
};

class AudioEngine {
 public:
  // An engine in its first state, with or without a mixer.
  AudioEngine(std::unique_ptr<MixerParts> parts, std::string status);
  // Without a mixer: "muted by HALVERN_MUTE", "headless", "no window", ...
  static AudioEngine silent(std::string status);
  AudioEngine(AudioEngine&&) noexcept;
  AudioEngine& operator=(AudioEngine&&) noexcept;
  ~AudioEngine();

  bool has_mixer() const { return mixer != nullptr; }

  // ---- Sounds ----
  // Every name, sorted by bytes.
  std::vector<std::string> sound_names() const;
  // Adds the sound, or replaces the one of that name under the same index;
  // refused with MemoryFull when the sounds would pass `memory_limit`.
  AudioResult<SoundIndex> add_sound(std::string_view name, SoundData data);

  // ---- Voices ----
  // Plays a named sound; `at` places it at an entity (and `attachments`
  // then gets the pair). Errors: "no sound \"x\"; loaded: a, b", "no sound
  // \"x\"; there are no sounds loaded", "entity N is gone" (no id used up in
  // these three), or "could not play sound: <mixer's text>" (id used up).
  Result<VoiceId> play(std::string_view name, const PlayOptions& options, std::optional<EntityPlace> at,
                       std::vector<SoundAttachment>& attachments);
  void stop_sound(VoiceId voice, float fade_seconds);
  void stop_all();
  void set_sound_volume(VoiceId voice, float gain);
  bool is_playing(VoiceId voice) const { return playing.contains(voice); }
  void set_sound_position(VoiceId voice, Vec3 position);

  // ---- Levels ----
  void set_bus_volume(Bus bus, float gain);
  float bus_volume(Bus bus) const { return bus_volumes[static_cast<std::size_t>(bus)]; }
  float duck_level(Bus bus) const { return duck_levels[static_cast<std::size_t>(bus)]; }
  void set_master_volume(float gain);
  // The listener's pose; a point or rotation that is not finite keeps the
  // last finite one.
  void set_listener(Vec3 position, Quat orientation);

  // ---- Per tick ----
  // Drops finished voices, ducks, follows the reverb zones and registers
  // finished loads; the messages for the log ("Sound: <message>").
  std::vector<std::string> update();

  // ---- audio.json ----
  void apply_config(AudioConfig config);
  std::optional<std::string> reverb_zone_name() const;

  // ---- State ----
  bool reverb_active = false;
  std::size_t reverb_zone = 0;
  float reverb_weight = 0;
  std::unique_ptr<MixerParts> mixer;
  std::shared_ptr<Channel<LoadedSound>> load_queue = std::make_shared<Channel<LoadedSound>>();
  std::string status;
  // The same as has_mixer(); kept for callers that read it as a field.
  bool device_open = false;
  std::vector<SoundData> sounds;
  std::unordered_map<std::string, SoundIndex> sound_index;
  std::unordered_map<VoiceId, PlayingSound> playing;
  VoiceId next_voice = 1;
  uint64_t memory_used = 0;
  uint64_t memory_limit = uint64_t{1} << 30;
  std::array<float, kBusCount> bus_volumes{1, 1, 1, 1};
  std::array<float, kBusCount> duck_levels{1, 1, 1, 1};
  Vec3 listener_position;
  std::vector<Duck> ducking;
  std::vector<ReverbZone> reverb_zones;

 private:
  void release_voice(const PlayingSound& voice);
  void apply_bus_level(Bus bus, Tween tween);
  void update_ducking();
  void update_reverb_zone();
};

// The engine on the default output device: "Playing on <device>", or an
// engine without mixer whose status names the step that failed ("no audio
// output: <SDL's text>", "no audio listener: ...", "no reverb track: ...",
// "no <bus> bus: ...").
AudioEngine create_audio_engine();

// The same graph over a mixer that nothing plays: the caller renders it
// with `mixer->mixer->render` on its own thread (tests, benchmarks).
AudioEngine create_offline_audio_engine(uint32_t sample_rate = 48000);

// Voices follow their entities: an attachment stays while its voice plays
// and `position_of` still finds its entity, and the voice moves there;
// others are dropped for good, in order.
void update_sound_positions(AudioEngine& audio, std::vector<SoundAttachment>& attachments,
                            const std::function<std::optional<Vec3>(uint64_t entity)>& position_of);

}  // namespace hv::audio

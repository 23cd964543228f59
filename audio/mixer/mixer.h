#pragma once
// Our real-time mixer. A main track holds sub-tracks, which hold sounds and
// sub-tracks of their own, each with a capacity; send tracks carry an effect
// (a reverb) fed by the tracks that send to them; a positioned track sits at
// a point and is heard from a listener, quieter with distance and placed by
// direction.
//
// Two threads meet here. The owner (the simulation thread) builds the graph
// and gives commands; the renderer (the output device's callback, or the
// owner itself when rendering offline) turns it into frames. Commands never
// block: each kind of command on each handle holds one pending value, which
// the renderer takes at its next processing step, so a later command of the
// same kind given before then replaces an earlier one. The renderer never
// allocates, frees, locks or logs; what the graph lets go of is freed on the
// owner's thread once the renderer can no longer see it (collect()).
//
// Values that are not finite never reach the mix: a point, a rotation or a
// parameter that is not finite is ignored (the last finite one stays), a
// level that is not finite is silence.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/mixer/sound_data.h"
#include "audio/mixer/space.h"
#include "audio/mixer/tween.h"
#include "platform/core/result.h"

namespace hv::audio {

namespace mix {
struct TrackNode;
struct SoundNode;
struct ListenerNode;
struct ReverbNode;
struct Retired;
}  // namespace mix

// Handles are plain references into the mixer; the mixer outlives them and
// a released handle is not used again.
struct TrackHandle {
  mix::TrackNode* node = nullptr;
  explicit operator bool() const { return node != nullptr; }
};
struct SoundHandle {
  mix::SoundNode* node = nullptr;
  explicit operator bool() const { return node != nullptr; }
};
struct ListenerHandle {
  mix::ListenerNode* node = nullptr;
  uint32_t id = 0;
  explicit operator bool() const { return node != nullptr; }
};
struct EffectHandle {
  mix::ReverbNode* node = nullptr;
  explicit operator bool() const { return node != nullptr; }
};

enum class PlaybackState : uint8_t { Playing, Stopping, Stopped };

struct ReverbSettings {
  float feedback = 0.9f;
  float damping = 0.1f;
  float stereo_width = 1;
  float mix = 1;  // 1: wet signal only
};

struct Send {
  TrackHandle track;  // a send track
  float volume_db = 0;
};

struct Spatial {
  ListenerHandle listener;
  Vec3 position;
  float min_distance = 1;
  float max_distance = 30;
};

struct TrackSettings {
  float volume_db = 0;
  uint32_t sound_capacity = 128;
  uint32_t sub_track_capacity = 128;
  std::vector<Send> sends;
  std::optional<Spatial> spatial;
};

// The texts of the mixer's refusals.
inline constexpr const char* kCapacityReached =
    "Could not add a resource because the maximum capacity for that resource has been reached";
inline constexpr const char* kSoundLimitReached =
    "Could not play a sound because the maximum number of sounds has been reached.";

class Mixer {
 public:
  // Frames rendered per processing step: commands are taken and ramps
  // advance at this grain (1.3 ms at 48 kHz).
  static constexpr std::size_t kStepFrames = 64;

  explicit Mixer(uint32_t sample_rate);
  ~Mixer();
  Mixer(const Mixer&) = delete;
  Mixer& operator=(const Mixer&) = delete;

  uint32_t sample_rate() const { return sample_rate_; }

  // ---- The graph (owner thread) ----
  // The main track: everything is heard through its volume.
  TrackHandle main_track() const;
  Result<ListenerHandle> add_listener(Vec3 position, Quat orientation);
  // A track fed only by sends, carrying a reverb; heard through the main track.
  struct SendTrack {
    TrackHandle track;
    EffectHandle reverb;
  };
  Result<SendTrack> add_send_track(float volume_db, const ReverbSettings& reverb);
  // A sub-track of `parent` (the main track, or a track made here).
  Result<TrackHandle> add_sub_track(TrackHandle parent, const TrackSettings& settings);
  // Starts a sound in a track with the sound's own playback settings.
  Result<SoundHandle> play(TrackHandle track, const SoundData& sound);
  // Takes a track (with its sounds and sub-tracks) or a sound out of the
  // graph; its memory is freed once the renderer has let go of it.
  void release(TrackHandle track);
  void release(SoundHandle sound);

  // ---- Commands (owner thread; never block) ----
  void set_volume(TrackHandle track, float db, Tween tween);
  void set_position(TrackHandle positioned, Vec3 position, Tween tween);
  void set_position(ListenerHandle listener, Vec3 position, Tween tween);
  void set_orientation(ListenerHandle listener, Quat orientation, Tween tween);
  void set_volume(SoundHandle sound, float db, Tween tween);
  // Fades the sound out over the tween, then it reports Stopped.
  void stop(SoundHandle sound, Tween tween);
  void set_feedback(EffectHandle reverb, float feedback, Tween tween);
  void set_damping(EffectHandle reverb, float damping, Tween tween);

  // ---- Queries (owner thread) ----
  PlaybackState state(SoundHandle sound) const;
  // Objects let go of but not yet freed.
  std::size_t pending_frees() const { return garbage_.size(); }

  // ---- Rendering ----
  // Renders `frames` stereo frames into `out`, replacing what is there. The
  // output device's thread calls it; offline rendering calls it on the owner
  // thread. It never allocates, frees, locks or logs.
  void render(Frame* out, std::size_t frames);
  // Frees what the renderer can no longer see (owner thread).
  void collect();

 private:
  void retire(std::unique_ptr<mix::Retired> object);
  void publish(mix::TrackNode& track);
  void detach(mix::TrackNode& track);
  void render_step(Frame* out, std::size_t n);

  uint32_t sample_rate_;
  std::unique_ptr<mix::TrackNode> main_;
  std::unique_ptr<mix::TrackNode> sends_;  // its sub-tracks are the send tracks
  std::vector<std::unique_ptr<mix::ListenerNode>> listeners_;  // fixed after set-up
  std::atomic<std::size_t> listener_count_{0};
  // Scratch buffers, one per depth of the track tree.
  std::vector<std::vector<Frame>> scratch_;
  // Raised when a render starts and when it ends: odd while rendering.
  std::atomic<uint64_t> epoch_{0};
  struct Garbage {
    uint64_t epoch;
    std::unique_ptr<mix::Retired> object;
  };
  std::vector<Garbage> garbage_;
};

}  // namespace hv::audio

#pragma once
// The mixer's graph nodes, seen only by the mixer's own files. Fields are
// grouped by who touches them: fixed at creation, owner only, renderer only,
// and the pending commands that pass from one to the other.

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "audio/mixer/mixer.h"

namespace hv::audio::mix {

// Anything the mixer frees once the renderer has let go of it.
struct Retired {
  virtual ~Retired() = default;
};

// One pending command of N numbers. The owner is the only writer and the
// renderer the only reader; a sequence number makes a half-written command
// visible as such, so the renderer takes it at its next step instead.
template <std::size_t N>
class Pending {
 public:
  void put(const std::array<float, N>& values) {
    uint32_t s = seq_.load(std::memory_order_relaxed);
    seq_.store(s + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    for (std::size_t i = 0; i < N; ++i) values_[i].store(values[i], std::memory_order_relaxed);
    seq_.store(s + 2, std::memory_order_release);
  }
  // Renderer: true with the values when a command arrived since the last take.
  bool take(std::array<float, N>& out) {
    uint32_t s1 = seq_.load(std::memory_order_acquire);
    if (s1 == seen_ || (s1 & 1u) != 0) return false;
    for (std::size_t i = 0; i < N; ++i) out[i] = values_[i].load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    if (seq_.load(std::memory_order_relaxed) != s1) return false;
    seen_ = s1;
    return true;
  }

 private:
  std::atomic<uint32_t> seq_{0};
  std::array<std::atomic<float>, N> values_{};
  uint32_t seen_ = 0;  // renderer only
};

// A linear ramp of one value, counted in frames.
struct Ramp {
  float from = 0;
  float to = 0;
  uint64_t total = 0;
  uint64_t done = 0;

  explicit Ramp(float v = 0) : from(v), to(v) {}
  float at(uint64_t ahead) const {
    uint64_t t = done + ahead;
    if (t >= total) return to;
    return from + (to - from) * (static_cast<float>(t) / static_cast<float>(total));
  }
  void start(float target, uint64_t frames) {
    from = at(0);
    to = target;
    total = frames;
    done = 0;
  }
  void advance(uint64_t frames) { done = done + frames > total ? total : done + frames; }
  bool finished() const { return done >= total; }
};

// -60 dB and below, or not a number, is silence.
inline float amplitude(float db) {
  if (db == 0.0f) return 1.0f;
  if (!(db > kSilenceDb)) return 0.0f;
  return std::pow(10.0f, db / 20.0f);
}

// The amplitudes of a ramp at the start and the end of the next `n` frames.
inline std::pair<float, float> amplitudes(const Ramp& r, uint64_t n) {
  const float a = r.at(0), b = r.at(n);
  const float first = amplitude(a);
  return {first, a == b ? first : amplitude(b)};
}

// A tween's length in frames; a length that is not a number is 0.
inline uint64_t tween_frames(float seconds, uint32_t rate) {
  if (!(seconds > 0)) return 0;
  double f = static_cast<double>(seconds) * rate;
  return f > 1e12 ? uint64_t{1000000000000} : static_cast<uint64_t>(std::llround(f));
}

struct SoundNode : Retired {
  // Fixed at creation.
  FrameBuffer frames;  // keeps the data alive while the sound is in the graph
  const Frame* data = nullptr;
  std::size_t count = 0;
  double step = 1;  // source frames per output frame
  bool loop = false;
  TrackNode* track = nullptr;

  Pending<2> volume;  // dB, seconds
  Pending<1> stop;    // seconds
  std::atomic<PlaybackState> state{PlaybackState::Playing};

  // Renderer only.
  double pos = 0;
  Ramp volume_db;
  Ramp fade_db{0};
  bool stopping = false;
};

struct ListenerNode {
  Pending<4> position;     // x, y, z, seconds
  Pending<5> orientation;  // x, y, z, w, seconds
  // Renderer only.
  Ramp x, y, z;
  Ramp qx, qy, qz, qw{1};
};

// Freeverb-style reverb: eight combs and four all-pass filters a side.
struct ReverbNode : Retired {
  struct Comb {
    std::vector<float> buffer;
    std::size_t at = 0;
    float store = 0;
  };
  struct AllPass {
    std::vector<float> buffer;
    std::size_t at = 0;
  };
  std::array<Comb, 16> combs;     // 0..7 left, 8..15 right
  std::array<AllPass, 8> passes;  // 0..3 left, 4..7 right
  float stereo_width = 1;
  float mix = 1;

  Pending<2> feedback;  // value, seconds
  Pending<2> damping;
  // Renderer only.
  Ramp feedback_v, damping_v;

  ReverbNode(uint32_t rate, const ReverbSettings& settings);
  // Adds the reverb of `in` to `out` over `n` frames.
  void process(const Frame* in, Frame* out, std::size_t n, float feedback_from, float feedback_to,
               float damping_from, float damping_to);
  void clear();
};

// What the renderer sees of a track's members; replaced whole on a change.
struct Members : Retired {
  std::vector<SoundNode*> sounds;
  std::vector<TrackNode*> tracks;
};

struct TrackNode : Retired {
  // Fixed at creation.
  TrackNode* parent = nullptr;
  uint32_t depth = 0;
  uint32_t sound_capacity = 128;
  uint32_t sub_track_capacity = 128;
  struct SendTo {
    TrackNode* track;
    float amplitude;
  };
  std::vector<SendTo> sends;
  bool spatial = false;
  ListenerNode* listener = nullptr;
  float min_distance = 1, max_distance = 30;
  std::unique_ptr<ReverbNode> reverb;  // send tracks
  std::vector<Frame> send_input;       // send tracks: what the sends bring, per step

  // Owner only: the members, and the published copy the renderer reads.
  std::vector<std::unique_ptr<SoundNode>> sounds;
  std::vector<std::unique_ptr<TrackNode>> tracks;
  std::unique_ptr<Members> published_owner;  // owns what `published` points at
  std::atomic<const Members*> published{nullptr};

  Pending<2> volume;    // dB, seconds
  Pending<4> position;  // x, y, z, seconds

  // Renderer only.
  Ramp volume_db;
  Ramp px, py, pz;
  float pan_left = 1, pan_right = 1;  // the spatial gains at the end of the last step
  bool placed = false;
};

}  // namespace hv::audio::mix

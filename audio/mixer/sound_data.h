#pragma once
// A sound in memory as the mixer plays it: stereo frames that the sound list
// and every voice made from it share, and the settings a voice starts with.

#include <cstdint>
#include <memory>
#include <vector>

namespace hv::audio {

struct Frame {
  float left = 0;
  float right = 0;
  bool operator==(const Frame&) const = default;
};

// Immutable once built; the last holder frees it.
using FrameBuffer = std::shared_ptr<const std::vector<Frame>>;

// A voice plays from the start; looping covers the whole sound.
struct PlaybackSettings {
  float volume_db = 0;
  double rate = 1;
  bool loop = false;
};

struct SoundData {
  uint32_t sample_rate = 44100;
  FrameBuffer frames;
  PlaybackSettings settings;

  uint64_t frame_count() const { return frames ? frames->size() : 0; }
  // What the sound costs against the engine's sound memory.
  uint64_t memory_cost() const { return frame_count() * sizeof(Frame); }
};

SoundData make_sound_data(uint32_t sample_rate, std::vector<Frame> frames);

}  // namespace hv::audio

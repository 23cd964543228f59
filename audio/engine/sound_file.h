#pragma once
// Recorded sounds: a WAV, Ogg Vorbis, MP3 or FLAC file decoded whole into
// memory, within fixed limits, and registered as a named sound.

#include <filesystem>
#include <string_view>

#include "audio/engine/audio_engine.h"

namespace hv::audio {

// Limits of one file: 64 MiB on disk, 15 minutes, 1 to 192,000 Hz, at most
// 33,554,432 frames (256 MiB of stereo frames).
inline constexpr uint64_t kMaxSoundFileBytes = uint64_t{64} * 1048576;
inline constexpr uint32_t kMaxSoundSeconds = 900;
inline constexpr uint32_t kMaxSampleRate = 192000;
inline constexpr uint64_t kMaxSoundFrames = 33554432;

// The file's frames as stereo: mono plays on both sides; samples that are
// not finite become 0. Every failure is a Load error "could not load <path>:
// <reason>" with the path as given; the engine is untouched.
AudioResult<SoundData> decode_sound_data(const std::filesystem::path& path);

// Decodes the file and registers it under `name` (replacing a sound of that
// name); a failure keeps the earlier sound.
AudioResult<SoundIndex> decode_sound_file(AudioEngine& audio, std::string_view name,
                                          const std::filesystem::path& path);

}  // namespace hv::audio

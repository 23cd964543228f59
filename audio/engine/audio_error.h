#pragma once
// The failures of sound operations, each printed in its own words.

#include <cstdint>
#include <expected>
#include <string>

namespace hv::audio {

struct AudioError {
  enum class Kind : uint8_t {
    Load,        // "could not load <path>: <reason>"
    BadSynth,    // "bad synth description: <text>"
    NoSoundId,   // "no sound with id <index>"
    MemoryFull,  // "sound memory is full: <text>"
    Play,        // "could not play sound: <mixer's text>"
  };
  Kind kind = Kind::Load;
  std::string text;  // the reason, description message or mixer text
  std::string path;  // Load: the file as given
  uint32_t sound = 0;  // NoSoundId

  std::string message() const;
  bool operator==(const AudioError&) const = default;

  static AudioError load(std::string path, std::string reason);
  static AudioError bad_synth(std::string text);
  static AudioError memory_full(std::string text);
  static AudioError play(std::string text);
};

template <class T>
using AudioResult = std::expected<T, AudioError>;

}  // namespace hv::audio

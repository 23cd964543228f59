/*
 * Builds sound failures and words them by kind; the factories fill the fields their sentence uses
 * and leave the others empty or 0.
 */
#include "audio/engine/audio_error.h"

#include <utility>

namespace hv::audio {

std::string AudioError::message() const {
  switch (kind) {
    case Kind::Load: return "could not load " + path + ": " + text;
    case Kind::BadSynth: return "bad synth description: " + text;
    case Kind::NoSoundId: return "no sound with id " + std::to_string(sound);
    case Kind::MemoryFull: return "sound memory is full: " + text;
    case Kind::Play: return "could not play sound: " + text;
  }
  // Reached only when `kind` holds a value outside the enum.
  return text;
}

AudioError AudioError::load(std::string path, std::string reason) {
  // `text` comes before `path` in the struct, so the arguments go in swapped.
  return {Kind::Load, std::move(reason), std::move(path), 0};
}
AudioError AudioError::bad_synth(std::string text) { return {Kind::BadSynth, std::move(text), {}, 0}; }
AudioError AudioError::memory_full(std::string text) { return {Kind::MemoryFull, std::move(text), {}, 0}; }
AudioError AudioError::play(std::string text) { return {Kind::Play, std::move(text), {}, 0}; }

}  // namespace hv::audio

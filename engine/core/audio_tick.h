#pragma once
// Layer 3 of the engine: the game's sound in the simulation.
//
// The audio engine the simulation thread plays through, and its step on
// every playing tick: the listener goes to the camera, voices follow their
// entities, finished voices and loads are settled, and what the step has to
// say is logged as "Sound: <message>".

#include <cstdint>


namespace hv::audio {
class AudioEngine;
}

namespace hv::engine {

class Engine;

// Where the mix goes: a window's run plays on the default device; headless
// runs and tests never open one and mix offline instead.
enum class AudioOutput : uint8_t { Offline, Device };

// "muted by HALVERN_MUTE" (exactly "1") gives an engine without mixer.
audio::AudioEngine open_audio_engine(AudioOutput output, bool muted);

// One playing tick of sound. An offline mixer renders the tick's frames here,
// so that voices end in game time as they would on a device.
void step_audio(Engine& engine);

}  // namespace hv::engine

#pragma once
// How a mixer change arrives: a linear ramp that starts at the next
// processing block and lasts `seconds` (0: at once).

namespace hv::audio {

struct Tween {
  float seconds = 0;
};

// The decibel level the mixer hears as silence; anything at or below it
// plays nothing.
inline constexpr float kSilenceDb = -60.0f;

}  // namespace hv::audio

#pragma once
// Levels and ramp lengths as the audio engine hands them to the mixer.

#include "audio/mixer/tween.h"

namespace hv::audio {

// -60 dB for a gain at or below 0.0001 or not finite, otherwise
// 20 log10(min(gain, 8)): 1 is 0 dB and 8 (+18.06 dB) the loudest.
float gain_to_db(float gain);

// A linear ramp starting at once, its length clamped to 0..60 seconds. A
// length that is not a number is 0: a fade of 0/0 stops at once, so it
// neither fails nor holds the voice up.
Tween secs_to_tween(float seconds);

}  // namespace hv::audio

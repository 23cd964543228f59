/*
 * Turns gains and fade lengths into bounded values for the mixer.
 */
#include "audio/engine/gain.h"

#include <algorithm>
#include <cmath>

namespace hv::audio {

float gain_to_db(float gain) {
  if (!std::isfinite(gain) || gain <= 0.0001f) return kSilenceDb;
  return 20.0f * std::log10(std::min(gain, 8.0f));
}

Tween secs_to_tween(float seconds) {
  // std::clamp would let NaN through.
  if (std::isnan(seconds)) return {0};
  return {std::clamp(seconds, 0.0f, 60.0f)};
}

}  // namespace hv::audio

#include "engine/assets/texel_channels.h"

#include <algorithm>
#include <cmath>

namespace hv::engine {
namespace {

double srgb_code_to_linear(double x) { return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4); }

struct SrgbTables {
  std::array<float, 256> decode{};
  // The linear value of each code's upper midpoint (i + 0.5) / 255: a value
  // at or above entry i encodes to i + 1 or more.
  std::array<float, 255> thresholds{};
};

const SrgbTables& srgb_tables() {
  static const SrgbTables tables = [] {
    SrgbTables t;
    for (size_t i = 0; i < t.decode.size(); ++i) t.decode[i] = static_cast<float>(srgb_code_to_linear(i / 255.0));
    for (size_t i = 0; i < t.thresholds.size(); ++i)
      t.thresholds[i] = static_cast<float>(srgb_code_to_linear((i + 0.5) / 255.0));
    return t;
  }();
  return tables;
}

}  // namespace

float decode_channel(uint8_t byte, bool srgb) {
  return srgb ? srgb_tables().decode[byte] : static_cast<float>(byte) / 255.0f;
}

uint8_t encode_channel(float value, bool srgb) {
  if (!srgb) return static_cast<uint8_t>(std::clamp(std::round(value * 255.0f), 0.0f, 255.0f));
  const std::array<float, 255>& t = srgb_tables().thresholds;
  // The count of thresholds at or below the value; a NaN compares false
  // everywhere and stays 0.
  uint32_t at = value >= t[127] ? 127 : 0;
  for (uint32_t step : {64u, 32u, 16u, 8u, 4u, 2u, 1u})
    if (value >= t[at + step]) at += step;
  if (value >= t[at]) at += 1;
  return static_cast<uint8_t>(at);
}

}  // namespace hv::engine

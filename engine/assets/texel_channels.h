#pragma once
// One 8-bit texel channel to a linear value and back. Colour channels go
// through the sRGB curve by tables made once per process (a table read to
// decode, a fixed nine-step search to encode, no pow in a texel loop);
// alpha and data channels are byte / 255 and a rounded byte.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace hv::engine {

struct SrgbTables {
  std::array<float, 256> decode{};  // the linear value of each code
  // The linear value of each code's upper midpoint (i + 0.5) / 255: a value
  // at or above entry i encodes to i + 1 or more.
  std::array<float, 255> thresholds{};
};

// Built on first use, then shared read-only.
const SrgbTables& srgb_tables();

// With the tables at hand, for loops over many texels.
inline float decode_channel(uint8_t byte, bool srgb, const SrgbTables& tables) {
  return srgb ? tables.decode[byte] : static_cast<float>(byte) / 255.0f;
}
inline uint8_t encode_channel(float value, bool srgb, const SrgbTables& tables) {
  if (!srgb) return static_cast<uint8_t>(std::clamp(std::round(value * 255.0f), 0.0f, 255.0f));
  // The count of thresholds at or below the value, by a fixed nine-step
  // search; a NaN compares false everywhere and stays 0.
  const std::array<float, 255>& t = tables.thresholds;
  // Masks rather than branches: texel data is noise to a branch predictor.
  uint32_t at = 127u & (0u - static_cast<uint32_t>(value >= t[127]));
  for (uint32_t step : {64u, 32u, 16u, 8u, 4u, 2u, 1u})
    at += step & (0u - static_cast<uint32_t>(value >= t[at + step]));
  at += static_cast<uint32_t>(value >= t[at]);
  return static_cast<uint8_t>(at);
}

inline float decode_channel(uint8_t byte, bool srgb) { return decode_channel(byte, srgb, srgb_tables()); }
inline uint8_t encode_channel(float value, bool srgb) { return encode_channel(value, srgb, srgb_tables()); }

// Which of R, G, B, A use the sRGB pair: the colour channels of a colour
// texture; never alpha; nothing of a data texture.
using ChannelCodes = std::array<bool, 4>;
inline constexpr ChannelCodes channel_codes(bool color) { return {color, color, color, false}; }

}  // namespace hv::engine

#pragma once
// One 8-bit texel channel to a linear value and back. Colour channels go
// through the sRGB curve by tables made once per process (a table read to
// decode, a fixed nine-step search to encode, no pow in a texel loop);
// alpha and data channels are byte / 255 and a rounded byte.

#include <array>
#include <cstdint>

namespace hv::engine {

float decode_channel(uint8_t byte, bool srgb);
uint8_t encode_channel(float value, bool srgb);

// Which of R, G, B, A use the sRGB pair: the colour channels of a colour
// texture; never alpha; nothing of a data texture.
using ChannelCodes = std::array<bool, 4>;
inline constexpr ChannelCodes channel_codes(bool color) { return {color, color, color, false}; }

}  // namespace hv::engine

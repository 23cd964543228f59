#pragma once
// Colours as data, commands and scripts write them: a "#rrggbb"-style text
// or three channels, both sRGB-encoded. They are kept as written and turned
// into linear RGB only when applied, which is also where a bad one fails.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "engine/math/vec.h"
#include "platform/core/result.h"

namespace hv::engine {

// The text form (stored unchanged) or the list form (three channels).
using Color = std::variant<std::string, std::array<float, 3>>;

// Linear RGB, each channel 0 to 1, or the message for a person.
Result<Vec3> resolve_color(const Color& color);

// The sRGB transfer of one channel in 0..1.
float srgb_to_linear(float c);
// Back again as an 8-bit code: clamped to 0..1 (not a number: 0), rounded.
uint8_t linear_to_srgb8(float linear);

// "#rrggbb" from linear RGB (clamped to 0..1).
std::string color_to_rgb8(Vec3 linear);
// The same seven characters without a string, for writers that append them.
std::array<char, 7> color_to_rgb8_chars(Vec3 linear);

}  // namespace hv::engine

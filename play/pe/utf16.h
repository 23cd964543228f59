#pragma once
// UTF-16 code units as Windows resources store them.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hv::play {

// Text to UTF-16 code units; bytes that are not UTF-8 become U+FFFD.
std::vector<std::uint16_t> utf16_units(std::string_view text);
// Code units to text; an unpaired surrogate becomes U+FFFD.
std::string utf8_from_utf16(const std::vector<std::uint16_t>& units);

}  // namespace hv::play

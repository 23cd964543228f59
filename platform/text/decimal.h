#pragma once
// Whole numbers written in decimal, as names and headers carry them.

#include <cstdint>
#include <optional>
#include <string_view>

namespace hv {

// One optional "+", then decimal digits only, read as an unsigned 64-bit
// number; none for anything else, an empty text or a value that overflows.
std::optional<uint64_t> parse_unsigned_decimal(std::string_view text);

}  // namespace hv

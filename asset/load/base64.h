#pragma once
// Standard base64 (A-Z a-z 0-9 + /) for data: URIs.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/core/result.h"

namespace hv::asset::gltf {

// Strict decoding. Padding is optional but may only close the text. Errors:
// "Invalid byte B, offset I." (B the byte's value in decimal),
// "Invalid last symbol B, offset I." (a last symbol with bits left over) and
// "Encoded text cannot have a 6-bit remainder.".
Result<std::string> decode_base64(std::string_view text);

// Lenient decoding of a prefix: every character outside the alphabet is
// skipped, and decoding stops once `max_bytes` bytes have come out.
std::string decode_base64_prefix(std::string_view text, std::size_t max_bytes);

}  // namespace hv::asset::gltf

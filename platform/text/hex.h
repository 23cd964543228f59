#pragma once
// Bytes as lower-case hexadecimal digits, two per byte: tokens, digests and
// stored session bytes are written this way.

#include <cstddef>
#include <span>
#include <string>

namespace hv {

std::string lower_hex(std::span<const std::byte> bytes);

}  // namespace hv

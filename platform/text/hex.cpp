/*
 * Writes each byte's high four bits, then its low four, through a digit table: 0x2f gives "2f".
 */
#include "platform/text/hex.h"

namespace hv {

std::string lower_hex(std::span<const std::byte> bytes) {
  static constexpr char kHexDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::byte b : bytes) {
    const auto value = static_cast<unsigned>(b);
    out.push_back(kHexDigits[value >> 4]);
    out.push_back(kHexDigits[value & 15]);
  }
  return out;
}

}  // namespace hv

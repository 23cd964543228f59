/*
 * Copies the plain characters and writes any other byte as "%" and two hex digits, so a multi-byte
 * character gives one escape per byte.
 */
#include "platform/text/path_segment.h"

namespace hv {

std::string path_segment(std::string_view text) {
  static constexpr char kUpperHexDigits[] = "0123456789ABCDEF";
  // Dots count as plain below, so these two texts need their own test: ".." gives "%2E%2E".
  const bool dots_alone = text == "." || text == "..";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    const bool plain = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
                       b == '.' || b == '_' || b == '~';
    if (plain && !dots_alone) {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kUpperHexDigits[b >> 4]);
      out.push_back(kUpperHexDigits[b & 15]);
    }
  }
  return out;
}

}  // namespace hv

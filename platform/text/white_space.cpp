/*
 * Tests code points for white space and trims it from both ends, returning a view into the
 * caller's text.
 */
#include "platform/text/white_space.h"

#include "platform/text/utf8.h"

namespace hv {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_white_space(std::string_view s) {
  while (!s.empty()) {
    char32_t c = 0;
    const size_t len = hv::decode_utf8(s, 0, c);
    if (len == 0 || !is_white_space(c)) break;
    s.remove_prefix(len);
  }
  while (!s.empty()) {
    // Decoding runs forwards only, so find the last character's start by stepping back over at
    // most three continuation bytes.
    size_t start = s.size() - 1;
    while (start > 0 && s.size() - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    char32_t c = 0;
    const size_t len = hv::decode_utf8(s, start, c);
    // The character must end exactly at the text's end; otherwise stray bytes follow it.
    if (len == 0 || start + len != s.size() || !is_white_space(c)) break;
    s.remove_suffix(len);
  }
  return s;
}

}  // namespace hv

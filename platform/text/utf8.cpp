/*
 * Decodes and encodes single characters, and builds counting, repairing and cutting on that. The
 * loops over a text step by the decoded length, or by one byte where decoding gives 0, so they
 * move forward and agree on what one character is. Cutting by bytes looks only at bit patterns.
 */
#include "platform/text/utf8.h"

namespace hv {

std::size_t decode_utf8(std::string_view text, std::size_t i, char32_t& cp) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char c = byte(i);
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  std::size_t n;
  char32_t min;
  // The first byte's leading bits give the length and the rest start the value; min is the
  // smallest value that needs this length.
  if ((c & 0xE0) == 0xC0) {
    n = 2;
    cp = c & 0x1F;
    min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    n = 3;
    cp = c & 0x0F;
    min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    n = 4;
    cp = c & 0x07;
    min = 0x10000;
  } else {
    return 0;
  }
  if (i + n > text.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    unsigned char b = byte(i + k);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Refuses overlong forms (C0 80 for zero), surrogates and values past U+10FFFF. cp is already
  // overwritten here, so callers may use it only when the result is not 0.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

// Each continuation byte carries six bits, the first byte the rest: U+00E9 gives C3 A9. Expects a
// scalar value, as decode_utf8 yields.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::size_t count_chars(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp;
    std::size_t n = decode_utf8(text, i, cp);
    i += n ? n : 1;
    ++count;
  }
  return count;
}

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    char32_t cp;
    std::size_t n = decode_utf8(bytes, i, cp);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::string_view cut_utf8(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  // text[end] is the first byte left out, and exists because the text is longer. Cutting 61 C3 A9
  // at 2 finds A9, steps back to C3 and keeps only 61.
  std::size_t end = max_bytes;
  // Step back over continuation bytes (10xxxxxx) to a character start.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

std::string cut_long_line(std::string_view text, std::size_t max_bytes) {
  std::string_view kept = cut_utf8(text, max_bytes);
  if (kept.size() == text.size()) return std::string(text);
  std::string line(kept);
  // The note comes on top of max_bytes, so the result can be longer than that.
  line += "... (" + std::to_string(text.size() - kept.size()) + " bytes cut)";
  return line;
}

std::string_view first_chars(std::string_view text, std::size_t chars) {
  std::size_t i = 0;
  for (std::size_t n = 0; n < chars && i < text.size(); ++n) {
    char32_t c = 0;
    const std::size_t len = decode_utf8(text, i, c);
    i += len == 0 ? 1 : len;
  }
  return text.substr(0, i);
}

}  // namespace hv

/*
 * Finds the word around a position by walking outwards from it both ways, in bytes.
 */
#include "code/text/words.h"

#include "code/text/positions.h"
#include "code/text/unicode.h"

namespace hv::code {

bool is_word_char(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  return is_alphabetic(c) || is_numeric(c);
}

WordBefore word_before(std::string_view text, uint64_t pos) {
  const std::size_t end = byte_of_char(text, pos);
  // Taken from the byte offset, since pos may lie past the end.
  uint64_t start = char_of_byte(text, end);
  std::size_t b = end;
  while (b > 0) {
    std::size_t s = b - 1;
    while (s > 0 && is_continuation_byte(text[s])) --s;
    if (!is_word_char(char_at(text, s).c)) break;
    b = s;
    // One per character, however many bytes were stepped over: "é" moves b by 2 and start by 1.
    --start;
  }
  std::size_t after = end;
  while (after < text.size()) {
    const TextChar c = char_at(text, after);
    if (!is_word_char(c.c)) break;
    after += c.len;
  }
  return {start, std::string(text.substr(b, end - b)), std::string(text.substr(end, after - end))};
}

}  // namespace hv::code

#pragma once
// Positions in a document's text are character indices (Unicode scalar
// values before the position), never byte offsets; lines are split at "\n"
// only. Every helper clamps a position beyond the text to its end.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hv::code {

class TextRope;

// [start, end) in character indices.
struct CharRange {
  uint64_t start = 0, end = 0;
  bool operator==(const CharRange&) const = default;
};

constexpr bool is_continuation_byte(char b) { return (static_cast<unsigned char>(b) & 0xC0) == 0x80; }

uint64_t char_count(std::string_view text);
// The byte offset of a character index; the text's size past its end.
std::size_t byte_of_char(std::string_view text, uint64_t index);
// The character index of a byte offset on a character boundary.
uint64_t char_of_byte(std::string_view text, std::size_t byte);

// Where each line begins: 0, then one entry after every "\n" (a text that
// ends in "\n" has an empty last line).
std::vector<uint64_t> line_starts(std::string_view text);

// 1-based line and column to a position: line 0 counts as 1, a line past the
// last as the last, column 0 as 1, and a column past the line's end stops at
// its "\n" (or the text's end).
uint64_t line_column_to_char(std::string_view text, uint64_t line, uint64_t column);

// The 1-based line of a position: one more than the "\n" before it.
uint64_t line_of_char(std::string_view text, uint64_t position);

// The same two on a rope, found through its counts.
uint64_t line_column_to_char(const TextRope& text, uint64_t line, uint64_t column);
uint64_t line_of_char(const TextRope& text, uint64_t position);

// The characters [start, start + count), fewer where the text ends first.
std::string char_range_text(std::string_view text, uint64_t start, uint64_t count);

bool contains_newline(std::string_view bytes);

struct ReplacedText {
  std::string text;
  uint64_t anchor = 0, head = 0;  // both behind the inserted text
};
// The characters before min(from, n), the replacement, then those from
// min(to, n) on (n the character count).
ReplacedText replace_char_range(std::string_view text, uint64_t from, uint64_t to, std::string_view replacement);

}  // namespace hv::code

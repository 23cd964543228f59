/*
 * Converts between character indices, byte offsets and line and column pairs. The versions on a
 * plain string scan the text from its start on every call, while those on a rope go through its
 * stored counts. UTF-8 counting and stepping is left to count_chars and advance_chars, and the
 * latter's stop at the text's end provides much of the clamping here.
 */
#include "code/text/positions.h"

#include <algorithm>

#include "code/text/text_op.h"
#include "code/text/text_rope.h"

namespace hv::code {

uint64_t char_count(std::string_view text) { return count_chars(text); }

std::size_t byte_of_char(std::string_view text, uint64_t index) { return advance_chars(text, 0, index); }

uint64_t char_of_byte(std::string_view text, std::size_t byte) {
  return char_count(text.substr(0, std::min(byte, text.size())));
}

std::vector<uint64_t> line_starts(std::string_view text) {
  std::vector<uint64_t> starts{0};
  uint64_t index = 0;
  for (char b : text) {
    if (is_continuation_byte(b)) continue;
    ++index;
    if (b == '\n') starts.push_back(index);
  }
  return starts;
}

uint64_t line_column_to_char(std::string_view text, uint64_t line, uint64_t column) {
  const std::vector<uint64_t> starts = line_starts(text);
  const uint64_t n = char_count(text);
  const std::size_t last = starts.size() - 1;
  const std::size_t at = static_cast<std::size_t>(std::clamp<uint64_t>(line, 1, starts.size()) - 1);
  const uint64_t line_end = at < last ? starts[at + 1] - 1 : n;
  const uint64_t col = std::max<uint64_t>(column, 1) - 1;
  return std::min(starts[at] + std::min(col, n), line_end);
}

uint64_t line_of_char(std::string_view text, uint64_t position) {
  const std::size_t end = byte_of_char(text, position);
  return 1 + static_cast<uint64_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
}

std::string char_range_text(std::string_view text, uint64_t start, uint64_t count) {
  const std::size_t from = byte_of_char(text, start);
  const std::string_view rest = text.substr(from);
  // Counted from `start` within the rest, so no start + count is formed that could overflow.
  return std::string(rest.substr(0, byte_of_char(rest, count)));
}

bool contains_newline(std::string_view bytes) { return bytes.find('\n') != std::string_view::npos; }

ReplacedText replace_char_range(std::string_view text, uint64_t from, uint64_t to, std::string_view replacement) {
  ReplacedText out;
  const std::size_t a = byte_of_char(text, from);
  const std::size_t b = byte_of_char(text, to);
  out.text.reserve(a + replacement.size() + (text.size() - b));
  out.text.append(text.substr(0, a));
  out.text.append(replacement);
  out.text.append(text.substr(b));
  out.anchor = out.head = from + char_count(replacement);
  return out;
}

uint64_t line_column_to_char(const TextRope& text, uint64_t line, uint64_t column) {
  // lines() is at least 1, so the last row is always defined.
  const uint64_t row = std::min(line == 0 ? 0 : line - 1, text.lines() - 1);
  const uint64_t start = text.line_start(row).chars;
  return std::min(start + (column == 0 ? 0 : column - 1), text.line_end(row).chars);
}

uint64_t line_of_char(const TextRope& text, uint64_t position) { return text.line_of_char(position) + 1; }

}  // namespace hv::code

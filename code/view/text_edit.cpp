/*
 * Moves the caret, makes the edits for typing and erasing, and finds words and bracket pairs, all
 * in character positions on a rope. The rope itself is not changed: edits are returned for the
 * caller to apply, and a caret move writes only to the state passed in. Word moves serve both the
 * caret and word erasure, so both stop at the same places. Word and bracket searches read a
 * bounded window around the caret, which keeps them quick on very long lines.
 */
#include "code/view/text_edit.h"

#include <algorithm>

#include "code/text/line_commands.h"
#include "code/text/positions.h"
#include "code/text/unicode.h"

namespace hv::code {

namespace {

bool word_char(char32_t c) { return c == '_' || is_alphabetic(c) || is_numeric(c); }

// Moves by words look this far from the caret at most.
constexpr uint64_t kWordReach = 4096;

TextEdit replaced(const TextRope& text, uint64_t from, uint64_t to, std::string_view with) {
  // Both positions returned lie just after the new text: replacing from 5 with "abc" gives 8
  // twice. A start past the end is held to the text's length first.
  const uint64_t at = std::min(from, text.chars());
  return {replacing(text.chars(), from, to, with), at + count_chars(with), at + count_chars(with)};
}

// Skips what is not part of a word, then the word itself, within the caret's line. In "foo  bar",
// left from 8 stops at 5, and right from 3 stops at 8. Where the line is longer than the window, a
// move can stop at the window's edge inside a word.
uint64_t word_move(const TextRope& text, uint64_t head, bool left) {
  const uint64_t row = text.line_of_char(head);
  const uint64_t start = std::max(text.line_start(row).chars, head > kWordReach ? head - kWordReach : 0);
  const uint64_t end = std::min(text.line_end(row).chars, head + kWordReach);
  const std::vector<char32_t> line = text_chars(text.chars_text(start, end - start));
  uint64_t at = head - start;
  if (left) {
    // At the line's start there is nothing to its left to scan, so the move is one character back,
    // over the line break. At the very start of the text it stays at 0.
    if (head == text.line_start(row).chars) return head > 0 ? head - 1 : 0;
    while (at > 0 && !word_char(line[at - 1])) --at;
    while (at > 0 && word_char(line[at - 1])) --at;
  } else {
    if (head == text.line_end(row).chars) return std::min(head + 1, text.chars());
    while (at < line.size() && !word_char(line[at])) ++at;
    while (at < line.size() && word_char(line[at])) ++at;
  }
  return start + at;
}

}  // namespace

std::vector<char32_t> text_chars(std::string_view text) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    const TextChar t = char_at(text, i);
    out.push_back(t.c);
    i += t.len;
  }
  return out;
}

std::pair<uint64_t, uint64_t> row_column(const TextRope& text, uint64_t index) {
  index = std::min(index, text.chars());
  const uint64_t row = text.line_of_char(index);
  return {row, index - text.line_start(row).chars};
}

uint64_t char_at_row_column(const TextRope& text, uint64_t row, uint64_t column) {
  // Rows past the end become the last one. This needs at least one line, since the subtraction
  // would wrap at zero.
  row = std::min(row, text.lines() - 1);
  const uint64_t start = text.line_start(row).chars, end = text.line_end(row).chars;
  return std::min(start + column, end);
}

void move_caret(const TextRope& text, TextEditState& s, CaretMove move, bool extend, uint64_t page_rows) {
  const uint64_t total = text.chars();
  const uint64_t lo = std::min(s.anchor, s.head), hi = std::max(s.anchor, s.head);
  uint64_t head = std::min(s.head, total);
  const bool vertical = move == CaretMove::Up || move == CaretMove::Down || move == CaretMove::PageUp ||
                        move == CaretMove::PageDown;
  // The goal column lasts only through a run of vertical moves, and only while the caret is where
  // the last move left it. From column 20, Down onto a line of 5 characters stops at 5, and Down
  // again onto a long line returns to 20.
  if (!vertical || s.head != s.goal_head) s.goal_column.reset();
  auto vertical_to = [&](int64_t rows) {
    const auto [row, column] = row_column(text, head);
    s.goal_column = s.goal_column.value_or(column);
    const int64_t target = int64_t(row) + rows;
    // Past the first or last row the caret goes to the very start or end of the text, not to the
    // goal column.
    if (target < 0) return uint64_t(0);
    if (target >= int64_t(text.lines())) return total;
    return char_at_row_column(text, uint64_t(target), *s.goal_column);
  };
  switch (move) {
    // With a selection and no extending, Left and Right only collapse it to its lower or upper
    // end, without a further step.
    case CaretMove::Left: head = !extend && lo != hi ? lo : (head > 0 ? head - 1 : 0); break;
    case CaretMove::Right: head = !extend && lo != hi ? hi : std::min(head + 1, total); break;
    case CaretMove::Up: head = vertical_to(-1); break;
    case CaretMove::Down: head = vertical_to(1); break;
    case CaretMove::PageUp: head = vertical_to(-int64_t(page_rows)); break;
    case CaretMove::PageDown: head = vertical_to(int64_t(page_rows)); break;
    case CaretMove::LineStart: {
      // To the first non-blank character, or to the line's start from there.
      const uint64_t row = text.line_of_char(head);
      const RopePlace start = text.line_start(row), end = text.line_end(row);
      const std::string lead = text.bytes(start.bytes, std::min(end.bytes, start.bytes + kWordReach));
      const uint64_t indent = leading_whitespace_len(lead);  // spaces and tabs: a byte each
      // With a line starting at 100 and an indent of 4, the caret goes from 110 to 104, then to
      // 100, then to 104 again.
      head = head == start.chars + indent ? start.chars : start.chars + indent;
      break;
    }
    case CaretMove::LineEnd: head = text.line_end(text.line_of_char(head)).chars; break;
    case CaretMove::TextStart: head = 0; break;
    case CaretMove::TextEnd: head = total; break;
    case CaretMove::WordLeft: head = word_move(text, head, true); break;
    case CaretMove::WordRight: head = word_move(text, head, false); break;
  }
  s.head = head;
  s.goal_head = head;
  if (!extend) s.anchor = head;
}

TextEdit type_text(const TextRope& text, uint64_t anchor, uint64_t head, std::string_view typed) {
  return replaced(text, std::min(anchor, head), std::max(anchor, head), typed);
}

std::optional<TextEdit> erase_back(const TextRope& text, uint64_t anchor, uint64_t head, bool word) {
  // A selection is erased as it is, and the word flag plays no part. Without one, nothing is
  // returned at the text's start, so the caller has no edit to apply.
  if (anchor != head) return type_text(text, anchor, head, "");
  if (head == 0) return std::nullopt;
  return replaced(text, word ? word_move(text, head, true) : head - 1, head, "");
}

std::optional<TextEdit> erase_forward(const TextRope& text, uint64_t anchor, uint64_t head, bool word) {
  if (anchor != head) return type_text(text, anchor, head, "");
  if (head >= text.chars()) return std::nullopt;
  return replaced(text, head, word ? word_move(text, head, false) : head + 1, "");
}

std::pair<uint64_t, uint64_t> word_at(const TextRope& text, uint64_t index) {
  index = std::min(index, text.chars());
  const uint64_t row = text.line_of_char(index);
  const uint64_t start = std::max(text.line_start(row).chars, index > kWordReach ? index - kWordReach : 0);
  const uint64_t end = std::min(text.line_end(row).chars, index + kWordReach);
  const std::vector<char32_t> line = text_chars(text.chars_text(start, end - start));
  uint64_t at = index - start;
  // At the line's end: what ends there.
  if (at == line.size() && at > 0) --at;
  // Only an empty line comes here, and it gives an empty range at the caret.
  if (at >= line.size()) return {index, index};
  const auto kind = [](char32_t c) { return word_char(c) ? 0 : c == ' ' || c == '\t' ? 1 : 2; };
  const int k = kind(line[at]);
  // Characters that are neither of a word nor blank stand alone: in "a == b", index 2 gives 2 to
  // 3, not both signs. Words and blanks grow both ways to the whole run.
  if (k == 2) return {start + at, start + at + 1};
  uint64_t first = at, last = at + 1;
  while (first > 0 && kind(line[first - 1]) == k) --first;
  while (last < line.size() && kind(line[last]) == k) ++last;
  return {start + first, start + last};
}

std::string selected_text(const TextRope& text, uint64_t anchor, uint64_t head) {
  const uint64_t lo = std::min(anchor, head);
  return text.chars_text(lo, std::max(anchor, head) - lo);
}

std::optional<std::pair<uint64_t, uint64_t>> bracket_pair(const TextRope& rope, uint64_t head, uint64_t reach) {
  // Only the characters within reach of the caret are read.
  head = std::min(head, rope.chars());
  const uint64_t base = head > reach ? head - reach : 0;
  const std::string text = rope.chars_text(base, head - base + reach);
  const uint64_t at = head - base;
  auto is_bracket = [](char c) { return c == '(' || c == ')' || c == '[' || c == ']' || c == '{' || c == '}'; };
  const std::size_t at_byte = byte_of_char(text, at);
  std::optional<std::pair<uint64_t, std::size_t>> bracket;  // (character, byte)
  // A bracket right after the caret wins over one right before it.
  if (at_byte < text.size() && is_bracket(text[at_byte]))
    bracket = {at, at_byte};
  else if (at > 0) {
    // With a character before the caret there is at least one byte to step back over, so the index
    // cannot wrap. The loop then goes back to that character's first byte.
    std::size_t b = at_byte;
    do --b;
    while (b > 0 && is_continuation_byte(text[b]));
    if (is_bracket(text[b])) bracket = {at - 1, b};
  }
  if (!bracket) return std::nullopt;
  const char c = text[bracket->second];
  const bool opening = c == '(' || c == '[' || c == '{';
  const char partner = c == '(' ? ')' : c == ')' ? '(' : c == '[' ? ']' : c == ']' ? '[' : c == '{' ? '}' : '{';
  int depth = 0;
  // Brackets are ASCII: walking bytes and counting characters is exact.
  uint64_t index = bracket->first;
  if (opening) {
    for (std::size_t b = bracket->second + 1; b < text.size(); ++b) {
      if (is_continuation_byte(text[b])) continue;
      ++index;
      // Depth counts the inner brackets of the same kind still open. In "(a(b)c)" from 0, the
      // second "(" makes it 1, the first ")" brings it back to 0, and the last ")" finds 0 and
      // gives the pair 0 and 6. Other kinds of bracket are passed over.
      if (text[b] == c) ++depth;
      else if (text[b] == partner && depth-- == 0) return std::pair{base + bracket->first, base + index};
    }
  } else {
    for (std::size_t b = bracket->second; b-- > 0;) {
      if (is_continuation_byte(text[b])) continue;
      // Going backwards, each byte that starts a character takes one from the index, so it names
      // the character now being looked at.
      --index;
      if (text[b] == c) ++depth;
      else if (text[b] == partner && depth-- == 0) return std::pair{base + bracket->first, base + index};
    }
  }
  return std::nullopt;
}

}  // namespace hv::code

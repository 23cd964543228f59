#include "code/view/text_edit.h"

#include <algorithm>

#include "code/text/positions.h"
#include "code/text/unicode.h"

namespace hv::code {

namespace {

uint64_t row_of(std::span<const uint64_t> starts, uint64_t p) {
  const auto it = std::upper_bound(starts.begin(), starts.end(), p);
  return it == starts.begin() ? 0 : uint64_t(it - starts.begin() - 1);
}

// The row's last character index (before its line feed).
uint64_t row_end(std::span<const uint64_t> starts, uint64_t row, uint64_t total) {
  return row + 1 < starts.size() ? starts[row + 1] - 1 : total;
}

bool word_char(char32_t c) { return c == '_' || is_alphabetic(c) || is_numeric(c); }

EditResult replaced(std::string_view text, uint64_t from, uint64_t to, std::string_view with) {
  ReplacedText r = replace_char_range(text, from, to, with);
  return {std::move(r.text), r.anchor, r.head};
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

void UndoHistory::before_change(const UndoPoint& was, CodeInstant now) {
  redo_.clear();
  if (!open_) {
    open_ = was;
    opened_at_ = now;
  }
  changed_at_ = now;
}

void UndoHistory::tick(CodeInstant now) {
  if (open_ && (now - changed_at_ >= kQuiet || now - opened_at_ >= kLongest)) close_run();
}

void UndoHistory::close_run() {
  if (!open_) return;
  undo_.push_back(std::move(*open_));
  open_.reset();
  if (undo_.size() > kMaxPoints) undo_.erase(undo_.begin(), undo_.begin() + (undo_.size() - kMaxPoints));
}

std::optional<UndoPoint> UndoHistory::undo(const UndoPoint& present) {
  close_run();
  if (undo_.empty()) return std::nullopt;
  UndoPoint back = std::move(undo_.back());
  undo_.pop_back();
  redo_.push_back(present);
  return back;
}

std::optional<UndoPoint> UndoHistory::redo(const UndoPoint& present) {
  if (open_ || redo_.empty()) return std::nullopt;
  UndoPoint forward = std::move(redo_.back());
  redo_.pop_back();
  undo_.push_back(present);
  return forward;
}

void move_caret(std::string_view text, std::span<const uint64_t> starts, TextEditState& s, CaretMove move, bool extend,
                uint64_t page_rows) {
  const uint64_t total = starts.empty() ? 0 : row_end(starts, starts.size() - 1, char_count(text));
  const uint64_t lo = std::min(s.anchor, s.head), hi = std::max(s.anchor, s.head);
  uint64_t head = s.head;
  const bool vertical = move == CaretMove::Up || move == CaretMove::Down || move == CaretMove::PageUp ||
                        move == CaretMove::PageDown;
  if (!vertical) s.goal_column.reset();
  auto vertical_to = [&](int64_t rows) {
    const uint64_t row = row_of(starts, head);
    const uint64_t column = s.goal_column.value_or(head - starts[row]);
    s.goal_column = column;
    const int64_t target = int64_t(row) + rows;
    if (target < 0) return uint64_t(0);
    if (target >= int64_t(starts.size())) return total;
    return char_at_row_column(text, starts, uint64_t(target), column);
  };
  switch (move) {
    case CaretMove::Left:
      head = !extend && lo != hi ? lo : (head > 0 ? head - 1 : 0);
      break;
    case CaretMove::Right:
      head = !extend && lo != hi ? hi : std::min(head + 1, total);
      break;
    case CaretMove::Up: head = vertical_to(-1); break;
    case CaretMove::Down: head = vertical_to(1); break;
    case CaretMove::PageUp: head = vertical_to(-int64_t(page_rows)); break;
    case CaretMove::PageDown: head = vertical_to(int64_t(page_rows)); break;
    case CaretMove::LineStart: {
      // To the first non-blank character, or to the line's start from there.
      const uint64_t row = row_of(starts, head);
      const uint64_t start = starts[row], end = row_end(starts, row, total);
      const std::string line = char_range_text(text, start, end - start);
      const uint64_t indent = char_of_byte(line, leading_whitespace_len(line));
      head = head == start + indent ? start : start + indent;
      break;
    }
    case CaretMove::LineEnd: head = row_end(starts, row_of(starts, head), total); break;
    case CaretMove::TextStart: head = 0; break;
    case CaretMove::TextEnd: head = total; break;
    case CaretMove::WordLeft:
    case CaretMove::WordRight: {
      // Only the neighbourhood of the caret is decoded.
      const uint64_t row = row_of(starts, head);
      const uint64_t start = starts[row], end = row_end(starts, row, total);
      const std::vector<char32_t> line = text_chars(char_range_text(text, start, end - start));
      uint64_t at = head - start;
      if (move == CaretMove::WordLeft) {
        if (at == 0) {
          head = head > 0 ? head - 1 : 0;
          break;
        }
        while (at > 0 && !word_char(line[at - 1])) --at;
        while (at > 0 && word_char(line[at - 1])) --at;
      } else {
        if (at == line.size()) {
          head = std::min(head + 1, total);
          break;
        }
        while (at < line.size() && !word_char(line[at])) ++at;
        while (at < line.size() && word_char(line[at])) ++at;
      }
      head = start + at;
      break;
    }
  }
  s.head = head;
  if (!extend) s.anchor = head;
}

EditResult type_text(std::string_view text, uint64_t anchor, uint64_t head, std::string_view typed) {
  return replaced(text, std::min(anchor, head), std::max(anchor, head), typed);
}

EditResult erase_back(std::string_view text, uint64_t anchor, uint64_t head) {
  if (anchor != head) return type_text(text, anchor, head, "");
  if (head == 0) return {std::string(text), 0, 0};
  return replaced(text, head - 1, head, "");
}

EditResult erase_forward(std::string_view text, uint64_t anchor, uint64_t head) {
  if (anchor != head) return type_text(text, anchor, head, "");
  return replaced(text, head, head + 1, "");
}

std::string selected_text(std::string_view text, uint64_t anchor, uint64_t head) {
  const uint64_t lo = std::min(anchor, head);
  return char_range_text(text, lo, std::max(anchor, head) - lo);
}

uint64_t char_at_row_column(std::string_view text, std::span<const uint64_t> starts, uint64_t row, uint64_t column) {
  if (starts.empty()) return 0;
  row = std::min<uint64_t>(row, starts.size() - 1);
  const uint64_t end = row_end(starts, row, char_count(text));
  return std::min(starts[row] + column, end);
}

std::optional<std::pair<uint64_t, uint64_t>> bracket_pair(std::string_view text, uint64_t head) {
  auto is_bracket = [](char c) { return c == '(' || c == ')' || c == '[' || c == ']' || c == '{' || c == '}'; };
  const std::size_t at_byte = byte_of_char(text, head);
  std::optional<std::pair<uint64_t, std::size_t>> bracket;  // (character, byte)
  if (at_byte < text.size() && is_bracket(text[at_byte]))
    bracket = {head, at_byte};
  else if (head > 0) {
    std::size_t b = at_byte;
    do --b;
    while (b > 0 && is_continuation_byte(text[b]));
    if (is_bracket(text[b])) bracket = {head - 1, b};
  }
  if (!bracket) return std::nullopt;
  const char c = text[bracket->second];
  const bool opening = c == '(' || c == '[' || c == '{';
  const char partner = c == '(' ? ')' : c == ')' ? '(' : c == '[' ? ']' : c == ']' ? '[' : c == '{' ? '}' : '{';
  int depth = 0;
  // Brackets are ASCII: walking bytes and counting characters is exact.
  if (opening) {
    uint64_t index = bracket->first;
    for (std::size_t b = bracket->second + 1; b < text.size(); ++b) {
      if (is_continuation_byte(text[b])) continue;
      ++index;
      if (text[b] == c) ++depth;
      else if (text[b] == partner && depth-- == 0) return std::pair{bracket->first, index};
    }
  } else {
    uint64_t index = bracket->first;
    for (std::size_t b = bracket->second; b-- > 0;) {
      if (is_continuation_byte(text[b])) continue;
      --index;
      if (text[b] == c) ++depth;
      else if (text[b] == partner && depth-- == 0) return std::pair{bracket->first, index};
    }
  }
  return std::nullopt;
}

}  // namespace hv::code

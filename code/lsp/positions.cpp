#include "code/lsp/positions.h"

#include <cstring>
#include <string>

#include "code/text/positions.h"
#include "code/text/tabs.h"
#include "code/text/unicode.h"

namespace hv::code {

TextLines::TextLines(std::string_view text) : text_(text) {
  starts_.push_back(0);
  for (const char* p = text.data(), *end = text.data() + text.size();;) {
    const void* feed = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
    if (!feed) break;
    p = static_cast<const char*>(feed) + 1;
    starts_.push_back(static_cast<std::size_t>(p - text.data()));
  }
}

std::string_view TextLines::line(uint64_t n) const {
  if (n >= starts_.size()) return {};
  const std::size_t begin = starts_[n];
  const std::size_t end = n + 1 < starts_.size() ? starts_[n + 1] - 1 : text_.size();
  return text_.substr(begin, end - begin);
}

uint64_t utf16_units(std::string_view text) {
  uint64_t units = 0;
  for (std::size_t i = 0; i < text.size();) {
    const TextChar c = char_at(text, i);
    units += c.c >= 0x10000 ? 2 : 1;
    i += c.len;
  }
  return units;
}

std::pair<uint64_t, uint64_t> server_position_to_column(const TextLines& lines, bool keep_tabs, uint64_t line,
                                                        uint64_t character) {
  const std::string_view editor_line = lines.line(line);
  std::string disk;
  std::string_view on_disk = editor_line;
  if (keep_tabs) {
    disk = spaces_to_tabs(editor_line);
    on_disk = disk;
  }
  // Characters whose UTF-16 offset lies below `character`.
  uint64_t n = 0, units = 0;
  for (std::size_t i = 0; i < on_disk.size() && units < character;) {
    const TextChar c = char_at(on_disk, i);
    units += c.c >= 0x10000 ? 2 : 1;
    i += c.len;
    ++n;
  }
  if (keep_tabs) {
    const uint64_t s = leading_spaces(editor_line);
    const uint64_t t = s / 4, f = t + s % 4;
    if (n <= t)
      n *= 4;
    else if (n <= f)
      n += 3 * t;
    else
      n += s - f;
  }
  return {line + 1, n + 1};
}

ServerPosition caret_to_server_position(std::string_view text, bool keep_tabs, uint64_t head) {
  const std::size_t at = byte_of_char(text, head);
  const std::string_view before = text.substr(0, at);
  uint64_t line = 0;
  for (char c : before) line += c == '\n';
  const std::size_t line_begin = before.rfind('\n') == std::string_view::npos ? 0 : before.rfind('\n') + 1;
  uint64_t column = char_count(before.substr(line_begin));
  std::size_t line_end = text.find('\n', line_begin);
  if (line_end == std::string_view::npos) line_end = text.size();
  const std::string_view editor_line = text.substr(line_begin, line_end - line_begin);
  std::string disk;
  std::string_view on_disk = editor_line;
  if (keep_tabs) {
    disk = spaces_to_tabs(editor_line);
    on_disk = disk;
    const uint64_t s = leading_spaces(editor_line);
    const uint64_t c = std::min(column, s);
    column = column - c + c / 4 + c % 4;
  }
  return {line, utf16_units(on_disk.substr(0, byte_of_char(on_disk, column)))};
}

}  // namespace hv::code

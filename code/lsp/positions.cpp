/*
 * Maps columns between two forms of one line: the editor's, where leading tabs may stand as
 * spaces, and the disk form, in which a server counts its units. Both directions rebuild the disk
 * form with spaces_to_tabs when keep_tabs is set, count there, and correct for the leading spaces
 * by arithmetic. The single and the batch conversion share server_column, so they agree on each
 * column.
 */
#include "code/lsp/positions.h"

#include <algorithm>
#include <numeric>
#include <optional>
#include <string>

#include "code/text/positions.h"
#include "code/text/tabs.h"
#include "code/text/text_rope.h"
#include "code/text/unicode.h"

namespace hv::code {

namespace {

uint64_t units_of(const TextChar& c, PositionEncoding encoding) {
  switch (encoding) {
    case PositionEncoding::Utf8: return c.len;
    case PositionEncoding::Utf32: return 1;
    case PositionEncoding::Utf16: break;
  }
  return c.c >= 0x10000 ? 2 : 1;
}

}  // namespace

uint64_t position_units(std::string_view text, PositionEncoding encoding) {
  if (encoding == PositionEncoding::Utf8) return text.size();
  if (encoding == PositionEncoding::Utf32) return char_count(text);
  return utf16_units(text);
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

uint64_t server_column(std::string_view editor_line, bool keep_tabs, uint64_t character, PositionEncoding encoding) {
  std::string disk;
  std::string_view on_disk = editor_line;
  if (keep_tabs) {
    disk = spaces_to_tabs(editor_line);
    on_disk = disk;
  }
  // Characters whose offset lies below `character`.
  uint64_t n = 0, units = 0;
  // The test sees the units before the character, so an offset inside one takes it whole: UTF-16
  // offset 1 into a two-unit character moves units from 0 to 2 and n to 1.
  for (std::size_t i = 0; i < on_disk.size() && units < character;) {
    const TextChar c = char_at(on_disk, i);
    units += units_of(c, encoding);
    i += c.len;
    ++n;
  }
  if (keep_tabs) {
    const uint64_t s = leading_spaces(editor_line);
    // On disk the s spaces are t tabs and s % 4 spaces, f characters in all. With s = 10, t is 2
    // and f is 4: n = 2 gives 8, n = 3 gives 3 + 6 = 9, and n = 6 gives 6 + 10 - 4 = 12.
    const uint64_t t = s / 4, f = t + s % 4;
    if (n <= t)
      n *= 4;
    else if (n <= f)
      n += 3 * t;
    else
      n += s - f;
  }
  return n;
}

std::pair<uint64_t, uint64_t> server_position_to_column(const TextRope& text, bool keep_tabs, uint64_t line,
                                                        uint64_t character, PositionEncoding encoding) {
  const std::string editor_line = line < text.lines() ? text.line_text(line) : std::string();
  return {line + 1, server_column(editor_line, keep_tabs, character, encoding) + 1};
}

std::vector<std::pair<uint64_t, uint64_t>> server_positions_to_columns(const TextRope& text, bool keep_tabs,
                                                                       std::span<const ServerPosition> positions,
                                                                       PositionEncoding encoding) {
  std::vector<std::size_t> order(positions.size());
  std::iota(order.begin(), order.end(), std::size_t(0));
  // Indices are sorted, not the positions, so that out[i] puts each result back in the caller's
  // order.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return positions[a].line < positions[b].line; });
  std::vector<std::pair<uint64_t, uint64_t>> out(positions.size());
  RopeLines lines(text);
  std::string_view line;
  std::optional<uint64_t> read;  // the line `line` holds
  for (const std::size_t i : order) {
    const ServerPosition& p = positions[i];
    if (read != p.line) {
      line = lines.line(p.line);
      read = p.line;
    }
    out[i] = {p.line + 1, server_column(line, keep_tabs, p.character, encoding) + 1};
  }
  return out;
}

ServerPosition caret_to_server_position(const TextRope& text, bool keep_tabs, uint64_t head, PositionEncoding encoding) {
  const auto line = text.line_of_char(head);
  uint64_t column = std::min(head, text.chars()) - text.line_start(line).chars;
  const std::string editor_line = text.line_text(line);
  std::string disk;
  std::string_view on_disk = editor_line;
  if (keep_tabs) {
    disk = spaces_to_tabs(editor_line);
    on_disk = disk;
    const uint64_t s = leading_spaces(editor_line);
    const uint64_t c = std::min(column, s);
    // With s = 10, column 12 gives 12 - 10 + 2 + 2 = 6, the way back from the example in
    // server_column.
    column = column - c + c / 4 + c % 4;
  }
  return {line, position_units(on_disk.substr(0, byte_of_char(on_disk, column)), encoding)};
}

}  // namespace hv::code

#pragma once
// Positions between the editor and its language servers. A server counts
// 0-based lines and, by default, UTF-16 code units in the text as it is on
// disk (or bytes or characters, when its initialize answer chose one of
// those the client offered); the editor counts 1-based lines and
// characters of its own text, where a leading tab of a file that keeps
// tabs is four spaces.

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace hv::code {

class TextRope;

enum class PositionEncoding : uint8_t { Utf16, Utf8, Utf32 };

// The units of `text` a server counts in an encoding.
uint64_t position_units(std::string_view text, PositionEncoding encoding);
// 1 for a character below U+10000, 2 for the others.
uint64_t utf16_units(std::string_view text);

// A server's character offset into a line as the editor's 0-based column in
// that line (given as the editor has it). A character the offset falls
// inside counts whole; an offset past the line's end gives its end.
uint64_t server_column(std::string_view editor_line, bool keep_tabs, uint64_t character, PositionEncoding encoding);
// A server position as the editor's (line, column), both 1-based; a line
// past the last is empty.
std::pair<uint64_t, uint64_t> server_position_to_column(const TextRope& text, bool keep_tabs, uint64_t line,
                                                        uint64_t character,
                                                        PositionEncoding encoding = PositionEncoding::Utf16);

struct ServerPosition {
  uint64_t line = 0;       // 0-based
  uint64_t character = 0;  // units into the disk line
  bool operator==(const ServerPosition&) const = default;
};
// Many server positions as server_position_to_column gives each, in the
// order given: the text's lines are read once, in line order, however
// many positions there are.
std::vector<std::pair<uint64_t, uint64_t>> server_positions_to_columns(
    const TextRope& text, bool keep_tabs, std::span<const ServerPosition> positions,
    PositionEncoding encoding = PositionEncoding::Utf16);
// The position a server knows for a caret (a character index of the editor
// text).
ServerPosition caret_to_server_position(const TextRope& text, bool keep_tabs, uint64_t head,
                                        PositionEncoding encoding = PositionEncoding::Utf16);

}  // namespace hv::code

#pragma once
// Positions between the editor and its language servers. A server counts
// 0-based lines and UTF-16 code units in the text as it is on disk; the
// editor counts 1-based lines and characters of its own text, where a
// leading tab of a file that keeps tabs is four spaces.

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace hv::code {

// The lines of a text, found once, for converting many positions in it.
class TextLines {
 public:
  explicit TextLines(std::string_view text);
  // Line n (0-based) without its "\n"; empty past the last line.
  std::string_view line(uint64_t n) const;
  std::size_t count() const { return starts_.size(); }

 private:
  std::string_view text_;
  std::vector<std::size_t> starts_;  // byte offsets
};

// 1 for a character below U+10000, 2 for the others.
uint64_t utf16_units(std::string_view text);

// A server position as the editor's (line, column), both 1-based. A
// character inside a surrogate pair counts the whole character; one past
// the line's end gives its end.
std::pair<uint64_t, uint64_t> server_position_to_column(const TextLines& lines, bool keep_tabs, uint64_t line,
                                                        uint64_t character);

struct ServerPosition {
  uint64_t line = 0;       // 0-based
  uint64_t character = 0;  // UTF-16 code units into the disk line
  bool operator==(const ServerPosition&) const = default;
};
// The position a server knows for a caret (a character index of the editor
// text).
ServerPosition caret_to_server_position(std::string_view text, bool keep_tabs, uint64_t head);

}  // namespace hv::code

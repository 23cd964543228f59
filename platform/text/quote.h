#pragma once
// Quoting a name or value for a message, so that what a person reads shows
// exactly which text was meant, hidden characters included.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace hv {

// Between double quotes, with \" \\ \t \r \n \0 escapes and \u{hex} (lower
// case) for any other control, format or separator character, combining mark
// or unassigned code point; printable characters, also outside ASCII, stay as
// they are. Bytes that are not UTF-8 show as \u{fffd}.
std::string quote(std::string_view text);
void append_quoted(std::string& out, std::string_view text);

namespace detail {
struct CodeRange {
  std::uint32_t first;
  std::uint32_t last;
};
extern const CodeRange kHiddenRanges[];
extern const std::size_t kHiddenRangeCount;
bool is_hidden(char32_t cp);
}  // namespace detail

}  // namespace hv

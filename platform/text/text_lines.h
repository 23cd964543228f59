#pragma once
// A text cut into its lines, for readers of files people write on any
// system.

#include <cstddef>
#include <string_view>
#include <vector>

namespace hv {

// The pieces between line feeds, without a carriage return just before a
// feed; a final line feed starts no further line, so "" has no lines and
// "a\n" one.
std::vector<std::string_view> text_lines(std::string_view text);
// How many text_lines gives, without making them.
std::size_t text_line_count(std::string_view text);

}  // namespace hv

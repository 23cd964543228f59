#pragma once
// Every match of a query in a text, leftmost first and never overlapping,
// in character indices. Without match case only A-Z and a-z are folded;
// every other character compares exactly.

#include <string_view>
#include <utility>
#include <vector>

#include "code/text/positions.h"

namespace hv::code {

std::vector<CharRange> find_all_matches(std::string_view text, std::string_view query, bool match_case);
// The same matches as byte ranges of the text.
std::vector<std::pair<std::size_t, std::size_t>> find_all_byte_matches(std::string_view text, std::string_view query,
                                                                       bool match_case);

}  // namespace hv::code

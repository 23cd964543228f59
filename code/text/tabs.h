#pragma once
// Rust and Go files that lead their lines with tabs are edited with four
// spaces a tab and go back to disk, and to their language servers, with
// the leading spaces turned into tabs again.

#include <cstddef>
#include <string>
#include <string_view>

namespace hv::code {

// One line's leading spaces as tabs: n / 4 tabs, then n mod 4 spaces.
std::string spaces_to_tabs(std::string_view line);
// The same, appended to `out`.
void append_spaces_as_tabs(std::string& out, std::string_view line);

// The number of spaces a line begins with.
std::size_t leading_spaces(std::string_view line);

}  // namespace hv::code

#pragma once
// Plain-line output. Each message goes out in one write so lines from
// different threads never interleave.

#include <string_view>

namespace hv {

// Writes `text` followed by a line feed to standard output / error.
void out_line(std::string_view text);
void err_line(std::string_view text);
// Writes `text` unchanged (no line feed added).
void out_text(std::string_view text);
void err_text(std::string_view text);

}  // namespace hv

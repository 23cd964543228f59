#pragma once
// White space as Unicode counts it (the White_Space property), for texts
// that people type: goals, labels, header values.

#include <string_view>

namespace hv {

bool is_white_space(char32_t c);
// `text` without white space at either end; bytes that are not UTF-8 count
// as text.
std::string_view trim_white_space(std::string_view text);

}  // namespace hv

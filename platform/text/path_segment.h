#pragma once
// A text (an id, a name, a slot) placed in a web address as one path
// segment.

#include <string>
#include <string_view>

namespace hv {

// Letters, digits and "-._~" stay; every other byte is percent-encoded with
// upper-case digits, so the text cannot end the segment, start a query or
// reach another address. A lone "." or ".." is encoded whole, because as a
// segment it would name the folder itself or the one above.
std::string path_segment(std::string_view text);

}  // namespace hv

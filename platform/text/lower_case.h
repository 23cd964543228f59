#pragma once
// Letter case of all of Unicode, for texts people type and compare (names,
// handles): every character takes its lower-case form; bytes that are not
// UTF-8 stay as they are.

#include <string>
#include <string_view>

namespace hv {

std::string to_lowercase_text(std::string_view text);

}  // namespace hv

#pragma once
// A check of a TOML text's characters before toml++ reads it. toml++ 3.3
// asks of a character whether it is white space wherever one may follow a
// key, a value or a line-ending backslash, and for many characters outside
// ASCII (U+00A1 to U+0499 among them) that question reaches a branch the
// library marks unreachable. TOML allows characters outside ASCII only
// inside strings and comments, so every one elsewhere is refused here,
// as is one right after a backslash in a multi-line basic string (an
// escape, or the first character kept after a line-ending backslash).

#include <string_view>

#include "platform/core/result.h"

namespace hv::project {

// Nothing, or the first such character with its line and column (both
// counted from 1, the column in characters). Text that is not UTF-8 is
// refused as toml++ would refuse it.
Status check_toml_characters(std::string_view text);

}  // namespace hv::project

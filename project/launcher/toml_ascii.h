#pragma once
// TOML text as toml++ can read it safely. toml++ 3.3 asks of a character
// outside ASCII whether it is white space wherever it scans for the end of
// a key, a value or a line-ending backslash, and for many characters (U+00A1
// to U+0499 among them) that question reaches a branch the library marks
// unreachable. So toml++ is given ASCII only, with the same meaning:
// characters outside ASCII inside strings become escapes (a literal string
// becomes the basic string of the same text), those in comments become "?",
// and any elsewhere, where TOML allows none, is refused. Two more things
// toml++ assumes unchecked are refused first: a table header must begin
// with a key, and no "}" may stand where an array expects a value.

#include <string>
#include <string_view>

#include "platform/core/result.h"

namespace hv::project {

// The text to hand toml++, or a refusal naming the first character that
// cannot be carried over, with its line and column (both counted from 1,
// the column in characters). Text that is not UTF-8 is refused as toml++
// would refuse it; a byte order mark at the start is dropped, as toml++
// drops it.
Result<std::string> ascii_toml_text(std::string_view text);

}  // namespace hv::project

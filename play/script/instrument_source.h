#pragma once
// The debugger's rewrite of a script: a call before each line, on entry to
// each named function and after each local assignment, through which the
// running code reports to the debugger hooks. The calls go only where a
// statement may stand, so the script means what it meant: never inside a
// string or comment, never between the lines of one statement, never after
// a block's closing return.

#include <string>
#include <string_view>

namespace hv::play {

// The instrumented text. A source that does not parse comes back unchanged,
// so its compile error keeps the script's own line numbers.
std::string instrument_source(std::string_view source);

}  // namespace hv::play

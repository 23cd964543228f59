#pragma once
// The native hooks that instrumented scripts reach through the prelude's
// wrappers: `__halvern_enter_rs(name, depth)` on entry to a named function,
// `__halvern_line_rs(line, depth)` before a line and
// `__halvern_set_rs(name, value, depth)` after a local assignment. They keep
// the debugger record's picture of the call stack.

#include "luau/vm/vm.h"

namespace hv::play {

// Creates the three hooks and sets them as globals; a failure stops the
// program with "debug hooks: <error>".
void register_debug_hooks(luau::Vm& vm);

}  // namespace hv::play

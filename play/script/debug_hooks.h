#pragma once
// The native hooks that instrumented scripts reach through the prelude's
// wrappers: `__halvern_enter_rs(name, depth)` on entry to a named function,
// `__halvern_line_rs(line, depth)` before a line and
// `__halvern_set_rs(name, value, depth)` after a local assignment. They keep
// the debugger record's picture of the call stack.

#include <string>
#include <utility>

#include "luau/vm/vm.h"

namespace hv::play {

// A value as the debugger shows a local: (type label, value text). Labels
// are "nil", "boolean", "number", "string" and "value" for everything else.
std::pair<std::string, std::string> describe_script_value(luau::Vm& vm, const luau::Value& value);

// Creates the three hooks and sets them as globals; a failure stops the
// program with "debug hooks: <error>".
void register_debug_hooks(luau::Vm& vm);

}  // namespace hv::play

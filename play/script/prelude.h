#pragma once
// The Luau chunk every game's VM runs before any project script, under the
// chunk name "runtime", in the globals: `len` and `keys`, the methods every
// number answers to, and the wrappers through which instrumented scripts
// report lines, function entries and local assignments to the debugger.

namespace hv::play {

extern const char* const kPrelude;

}  // namespace hv::play

#pragma once
// Short-lived helper threads that nobody joins, with a stack size of their
// own (the system default may be far larger than such a thread needs).

#include <cstddef>
#include <functional>

#include "platform/core/result.h"

namespace hv {

// Starts `fn` on a new detached thread with a stack of `stack_bytes`. The
// thread takes its own alternate signal stack and normal priority first, as
// spawn_named's do.
// Fails with the system's reason when the thread cannot start; `fn` is then
// never run.
Status spawn_detached(std::size_t stack_bytes, std::function<void()> fn);

}  // namespace hv

#pragma once
// Each thread's own alternate signal stack. A fatal-signal handler must run
// somewhere other than the stack that overflowed, and the system keeps an
// alternate stack per thread, so every thread the program starts gets one
// (spawn_named and the worker pool do this for their threads).

#include <cstddef>

namespace hv {

// The usable bytes of each thread's alternate stack.
inline constexpr std::size_t kSignalStackBytes = 128 * 1024;

// Gives the calling thread an alternate signal stack of kSignalStackBytes,
// released when the thread ends. A thread that already has one keeps it.
// Returns false only when the system refused the memory or the stack.
bool ensure_signal_stack();

}  // namespace hv

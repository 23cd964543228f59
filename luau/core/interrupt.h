#pragma once
// The host's interrupt callback.

#include <cstdint>
#include <functional>

#include "platform/core/result.h"

namespace hv::luau {

// Called every `interrupt_interval` checkpoints (loop back-edges and
// function entries) with the number of checkpoints passed since the last
// call. Library functions whose work grows with their arguments (copying,
// sorting, pattern matching) count that work as checkpoints too, about one
// per 16 elements or 1 KiB copied, so a budget kept in checkpoints covers
// it and the callback comes at least every millisecond or so of such work.
// An error ends the running script code with that message, located at the
// script line that reached the checkpoint. Compiled script code calls it
// directly, in the middle of its work: it may read the clock and its own
// state, request_interrupt() and memory_used(), but must not call into the
// VM otherwise.
using InterruptFn = std::function<hv::Status(uint32_t checkpoints)>;

}  // namespace hv::luau

#pragma once
// SIGTERM, SIGINT and SIGHUP as a descriptor that becomes readable, for a
// program that waits on its input and must wind down as it does at the end
// of that input (stop the children it started) when asked to end. The
// handlers only write to a pipe and note the first signal, which is all a
// handler may safely do; the pipe is never drained, so it stays readable.
// A second signal ends the process at once by its default action, for when
// the winding down itself waits too long.

#include "platform/core/result.h"

namespace hv {

// Installs the handlers, once per process; the pipe's read end, the same
// on every call.
Result<int> catch_stop_signals();

// The first of those signals that came; 0 before any.
int stop_signal_received();

// Ends this process by the signal that came, with its default action, as
// it would have ended without the handler. Returns when none came.
void end_by_stop_signal();

}  // namespace hv

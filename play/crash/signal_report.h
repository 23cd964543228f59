#pragma once
// The crash report for a fatal signal, written from inside its handler.

namespace hv::play {

// Writes the report of `sig` to the project's crash folder and says on
// stderr where it went, using only what a signal handler may: system calls
// on the project folder opened beforehand, the crash context's fixed
// storage and static buffers. The signal may have met the thread inside the
// allocator, holding its lock or with its heap half-changed, so nothing here
// allocates. The backtrace leaves out the `skip_frames` innermost frames
// below the caller.
void report_fatal_signal(int sig, int skip_frames);

}  // namespace hv::play

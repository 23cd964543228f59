#pragma once
// The program around the session: the input reader that splits the
// editor's lines, decodes each and routes it, and the session loop on a
// thread of its own.

#include <cstddef>
#include <string>

#include "agent/session/session.h"
#include "platform/core/result.h"

namespace hv::agent {

// A line with its line feed must fit in this many bytes.
inline constexpr std::size_t kMaxLineBytes = std::size_t{32} << 20;

// Writes `ready`, starts the loop, reads `input_fd` to its end and routes
// every message; at the end (or a read failure) cancels the running turn,
// closes the queue and waits for the loop's clean-up. The error is the
// read failure.
Status run(int input_fd, Session& session);

}  // namespace hv::agent

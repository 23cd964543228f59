#pragma once
// Waiting for a socket of a fuzz target's own to become readable, through
// the signals that libFuzzer's timer sends (each breaks a wait with EINTR).

#include <poll.h>

#include <cerrno>
#include <chrono>

namespace fuzz {

// True once `fd` is readable (data, or its end) within `within`.
inline bool wait_readable(int fd, std::chrono::milliseconds within) {
  const auto deadline = std::chrono::steady_clock::now() + within;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    pollfd p{fd, POLLIN, 0};
    const int n = ::poll(&p, 1, left > 0 ? static_cast<int>(left) : 0);
    if (n > 0) return true;
    if (n == 0 || errno != EINTR) return false;
  }
}

}  // namespace fuzz

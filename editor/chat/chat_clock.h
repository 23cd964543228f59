#pragma once
// The chat's clocks, shared by a session, its log and its subagents, so
// that tests can move time on instead of waiting for it.

#include <chrono>
#include <cstdint>
#include <functional>

namespace hv::editor {

using ChatInstant = std::chrono::steady_clock::time_point;

struct ChatClock {
  std::function<ChatInstant()> now = [] { return std::chrono::steady_clock::now(); };
  // Milliseconds since 1970-01-01 UTC.
  std::function<std::int64_t()> unix_ms = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
};

}  // namespace hv::editor

#pragma once
// Programs the launcher starts itself: no shell, its own environment and
// folder, standard streams inherited or sent to /dev/null.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/result.h"

namespace hv::player {

struct ExitStatus {
  bool signaled = false;  // ended by a signal: `code` is its number
  int code = 0;
  bool success() const { return !signaled && code == 0; }
};

// "exit code: <n>" (a code with the top bit set as 0x and lower-case hex),
// or "signal: <n>" for a child a signal ended.
std::string exit_status_text(const ExitStatus& status);

// Starts `program` with `args`; `quiet` gives it /dev/null for all three
// streams, else it shares this program's. The error is the system's text.
Result<pid_t> start_program(const std::filesystem::path& program, const std::vector<std::string>& args, bool quiet);

// Waits for a started program.
ExitStatus wait_program(pid_t pid);

}  // namespace hv::player

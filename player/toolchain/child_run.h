#pragma once
// Programs the launcher starts itself: no shell, this program's environment
// and folder, standard streams inherited or sent to /dev/null.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/result.h"
#include "platform/os/process.h"

namespace hv::player {

// Starts `program` with `args`; `quiet` gives it /dev/null for all three
// streams, else it shares this program's. The error is the system's text.
// The child leads its own process group, which is ended when the result goes
// unless it was waited for or let go.
Result<Process> start_program(const std::filesystem::path& program, const std::vector<std::string>& args, bool quiet);

}  // namespace hv::player

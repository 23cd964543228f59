#pragma once
// Where a named content entry lives as a file of its own.

#include <filesystem>
#include <string_view>

#include "platform/core/result.h"

namespace hv::play {

// "<project>/<kind>/<name>.json", refused unless it stays inside the
// project folder: no absolute name, no "..", no colon, no link leading out;
// and no Windows device name ("nul", "com1", ...) as any part, so the
// project still opens on every system.
Result<std::filesystem::path> project_entry_path(const std::filesystem::path& project, std::string_view kind,
                                                 std::string_view name);

}  // namespace hv::play

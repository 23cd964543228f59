#pragma once
// Where a named content entry lives as a file of its own, and writing it
// there in the same step that checks the path.

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/core/result.h"

namespace hv::play {

// "<kind>/<name>.json", refused unless it is a path inside the project
// folder (no absolute name, no "..", no colon) with no Windows device name
// ("nul", "com1", ...) as any part, so the project still opens on every
// system.
Result<std::string> project_entry_name(std::string_view kind, std::string_view name);

// Writes the entry's file atomically inside the project, never through a
// link that leads out of it; missing folders are made. Answers the path
// written.
Result<std::filesystem::path> write_project_entry(const std::filesystem::path& project, std::string_view kind,
                                                  std::string_view name, std::string_view bytes);

}  // namespace hv::play

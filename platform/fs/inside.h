#pragma once
// Paths that come from outside the program (commands, scripts, scenes, data
// tables, peers) and name a project file must stay inside the project.

#include <filesystem>
#include <string_view>

#include "platform/core/result.h"

namespace hv {

// Resolves `relative` (with '/' or the platform separator) below `root`.
// Refuses an empty path, an absolute path, any ".." component, and a path
// whose existing part leads out of `root` through a symbolic link. The error
// names the path as given: `"../x" must be a path inside the project folder`.
Result<std::filesystem::path> resolve_inside(const std::filesystem::path& root,
                                             std::string_view relative);

// The same check on the text alone, for paths that are stored rather than
// opened now (no link check, no file system access).
Status check_relative_path(std::string_view relative);

// For names the program gives files it makes in a project (model and
// material files): no ':' anywhere, and no Windows device name ("nul",
// "com1", ... whatever the extension) as any component, so the project still
// opens on every system.
Status check_portable_path(std::string_view relative);

}  // namespace hv

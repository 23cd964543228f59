#pragma once
// The gate through which a relative path from a game file (an icon, an image
// named by a screen or a table) becomes a path inside the project folder.

#include <filesystem>
#include <string_view>

#include "platform/core/result.h"

namespace hv::play {

// Joins `relative` ('/' or '\' separators) onto `project`; creates nothing.
// Refuses an empty path, a rooted one, a ".." step or a colon anywhere
// ("<path> must be a path inside the project folder"), a Windows device
// name as any step ("<path>: <step> is a device name on Windows, not a
// file"), and a path any existing part of which is a link ("<path> goes
// through a link, which games may not use"); <path> is quoted. "." steps
// and parts that do not exist yet are allowed.
Result<std::filesystem::path> join_inside_project(const std::filesystem::path& project, std::string_view relative);

// True for CON, PRN, AUX, NUL, COM1-9 and LPT1-9, whatever follows a dot
// and in any letter case: names Windows keeps for devices.
bool is_windows_device_name(std::string_view step);

}  // namespace hv::play

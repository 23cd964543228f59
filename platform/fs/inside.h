#pragma once
// Paths that come from outside the program (commands, scripts, scenes, data
// tables, peers) and name a project file. Every such text becomes a project
// path through check_project_path, here or inside the one-step opens of
// platform/fs/project_file.h, so no route checks one text and uses another.

#include <filesystem>
#include <string_view>

#include "platform/core/result.h"

namespace hv {

// The checks that need no disk, with the path quoted as quote() shows it.
// Refused: an empty path, a rooted one, a ".." step, a ":" anywhere (drives
// and other prefixes) and a zero byte anywhere, which the system would take
// for the end of the path ("<path> must be a path inside the project
// folder"); a step that Windows keeps for a device, whatever follows its
// first dot and trailing blanks ("<path>: <step> is a device name on Windows,
// not a file"), so projects stay portable. Both separators split steps; "."
// and empty steps pass.
Status check_project_path(std::string_view relative);

// The project folder joined with `relative`, after check_project_path and a
// look at every existing step from the folder down: one that is a symbolic
// link is refused ("<path> goes through a link, which games may not use").
// Steps that do not exist yet pass; nothing is made. For a path used later;
// what is opened now goes through project_file.h, which checks as it opens.
Result<std::filesystem::path> project_path(const std::filesystem::path& folder, std::string_view relative);

// Whether a step's stem (cut at its first dot, trailing blanks dropped as
// the caller's rule says) names a Windows device: CON, PRN, AUX, NUL,
// CONIN$, CONOUT$ (and CLOCK$ with `clock_too`), or COM or LPT followed by
// one digit 0-9 or a superscript 1, 2 or 3, in any letter case.
bool is_windows_device_stem(std::string_view stem, bool clock_too);

// "<path> goes through a link, which games may not use", the path quoted.
Error through_a_link(std::string_view relative);

}  // namespace hv

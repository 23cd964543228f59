#pragma once
// Paths that project data names (a scene, a script, an icon, a texture, a
// sound, ...) resolved inside the project folder, and the text forms of
// project paths.

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/core/result.h"

namespace hv::play {

// The project folder joined with `relative`. Refused, the relative text
// quoted: an empty, rooted or drive path, a ".." step or a ":" anywhere
// ("<path> must be a path inside the project folder"); a step that Windows
// keeps for a device, whatever follows its first dot ("<path>: <step> is a
// device name on Windows, not a file"), so projects stay portable; and an
// existing step that is a symbolic link ("<path> goes through a link, which
// games may not use"). Steps that do not exist yet pass; nothing is made.
Result<std::filesystem::path> project_path(const std::filesystem::path& folder, std::string_view relative);

// CON, PRN, AUX, NUL, CONIN$, CONOUT$, CLOCK$, and COM or LPT followed by
// one digit 0-9 or a superscript 1, 2 or 3, in any letter case, after
// cutting the step at its first dot and dropping trailing blanks.
bool is_windows_device_step(std::string_view step);

// The path made absolute by text: joined to the current folder when
// relative, "." and ".." steps resolved, links not followed, nothing on disk
// touched. The path as given when the current folder is unknown.
std::filesystem::path absolute_by_text(const std::filesystem::path& path);

// `path` relative to `root` when it lies below it (component by component),
// else the whole path; as text with "/" separators, anything that is not
// UTF-8 shown as U+FFFD. The root itself gives "".
std::string relative_slash_path(const std::filesystem::path& root, const std::filesystem::path& path);

}  // namespace hv::play

#pragma once
// Handing an outside web address or a folder to the desktop's opener.

#include <filesystem>
#include <string>

#include "platform/core/result.h"

namespace hv {

// Starts xdg-open with `target` as its one argument, never through a
// shell, detached: the opener is reaped aside and not waited for.
Status start_opener(const std::string& target);

// Opens an http or https address in the user's browser. Anything else is
// refused before a program starts.
Status open_web_address(const std::string& url);

// Shows a folder in the file browser; the path goes as an absolute path
// so that no argument can read as an option or an address.
Status open_folder(const std::filesystem::path& folder);

}  // namespace hv

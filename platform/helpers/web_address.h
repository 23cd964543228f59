#pragma once
// Opening an outside web address in the user's browser.

#include <string>

#include "platform/core/result.h"

namespace hv {

// Opens an http or https address in the user's browser: xdg-open with the
// address as its one argument, never through a shell, not waited for.
// Anything else is refused before a program starts.
Status open_web_address(const std::string& url);

}  // namespace hv

#pragma once
// The files of a new extension as `extension_new` writes them: a manifest
// with one library script and one command, and a docs page.

#include <string_view>
#include <vector>

#include "play/templates/starter_files.h"

namespace hv::play {

// The four files, paths relative to the extension folder, in the order they
// are written. The name goes into extension.json as a JSON string's body,
// so any name gives a valid manifest.
std::vector<StarterFile> starter_extension_files(std::string_view id, std::string_view name);

}  // namespace hv::play

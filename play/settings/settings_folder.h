#pragma once
// Where the player's settings and saves of one project live: a folder of
// the user's own, named after the project folder and a hash of its path, so
// two projects never share one and the same project always finds its own.

#include <filesystem>

namespace hv::play {

// <roaming data>/Halvern Engine/<name>-<8 hex digits>/data, the name being
// the project folder's last part and the digits the low 32 bits of the
// 64-bit FNV-1a hash of its absolute path (made by text, so every spelling
// of one folder agrees; letter case counts, as it does in Linux paths).
// <project>/.halvern when the user's folders cannot be found. Nothing is
// made here.
std::filesystem::path settings_folder(const std::filesystem::path& project);

}  // namespace hv::play

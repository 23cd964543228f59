#pragma once
// Earlier versions kept a game's saves and settings in a folder named only
// after the project folder, so two projects of one name shared it. A run
// moves that folder into the game's own data folder once.

#include <filesystem>
#include <optional>

namespace hv::play {

// <roaming data>/Halvern Engine/<name>/data; nothing when the user's roaming
// folder cannot be found.
std::optional<std::filesystem::path> old_data_folder(const std::filesystem::path& project);

// Renames `from` to `to` when `to` does not exist and `from` is a real
// folder (no link), making `to`'s parents first, then removes `from`'s
// parent when that is left empty. True when the folder moved; any failure
// leaves both places as they were.
bool move_old_data_folder(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace hv::play

#pragma once
// Per-user folders. The roaming application-data folder is the XDG config
// home, the local one the XDG data home; names below them stay as the
// program writes them ("Halvern Engine", ...).

#include <filesystem>
#include <optional>

namespace hv {

// $XDG_CONFIG_HOME, else ~/.config. Empty when there is no home folder.
std::filesystem::path roaming_data_folder();
// $XDG_DATA_HOME, else ~/.local/share.
std::filesystem::path local_data_folder();
// $XDG_DOCUMENTS_DIR, else the documents entry of the user's
// user-dirs.dirs, else ~/Documents when it exists, else the home folder.
std::filesystem::path documents_folder();
std::filesystem::path home_folder();

}  // namespace hv

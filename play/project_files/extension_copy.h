#pragma once
// Copying one of the user's extensions into a game's extensions/ folder:
// every check and the whole collection of files come before the first
// write, and a copy that fails midway takes the new folder away again.

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::play {

inline constexpr std::size_t kExtensionCopyFiles = 500;
inline constexpr std::uintmax_t kExtensionCopyBytes = 33'554'432;

struct ExtensionCopyFile {
  std::filesystem::path from, to;
};

// Copies the extension `id` of `user_folder` to "extensions/<id>" of the
// project: {files, folder, id}. Links in the source are left out, hidden
// files are copied, empty folders are not made; more than 500 files or
// 32 MB is refused before anything is written.
Result<json::Value> add_user_extension(const std::filesystem::path& project, const std::filesystem::path& user_folder,
                                       std::string_view id);

// Copies the files in order, making the folders above each. The first
// failure removes `destination` with all it holds and is the error:
// the system's text for a folder, "<source>: <system error>" for a file.
Status copy_extension_files(const std::vector<ExtensionCopyFile>& files, const std::filesystem::path& destination);

}  // namespace hv::play

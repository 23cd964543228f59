#pragma once
// Listing a content kind's folder the same way for every loader.

#include <filesystem>
#include <string_view>
#include <vector>

namespace hv::play {

// Every file below `folder` whose extension is exactly `extension` (bytes,
// case counts), up to 8 levels of subfolders, links skipped, sorted by path
// (component by component, by bytes). A folder that is a link, or missing,
// gives nothing.
std::vector<std::filesystem::path> list_content_files(const std::filesystem::path& folder,
                                                      std::string_view extension);

}  // namespace hv::play

#include <optional>
#include <string>

#include "platform/core/result.h"

namespace hv::play {

// The text of a file at the project's root such as stats.json or nav.json:
// none when it is missing, a folder or a link (the project goes without
// it); a read failure is "<name>: <system text>".
std::optional<Result<std::string>> read_root_file(const std::filesystem::path& folder, std::string_view name);

}  // namespace hv::play

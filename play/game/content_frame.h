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

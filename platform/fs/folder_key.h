#pragma once
// One spelling of a folder, to compare or to key a map by.

#include <filesystem>

namespace hv {

// The folder as the system reaches it, absolute, so that two spellings of
// one folder (a trailing slash, "..", a link on the way) compare equal; as
// written, made absolute, where it cannot be reached.
std::filesystem::path folder_key(const std::filesystem::path& folder);

}  // namespace hv

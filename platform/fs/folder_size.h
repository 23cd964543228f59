#pragma once
// How much disk space a folder's files take, walked from the listing.

#include <cstdint>
#include <filesystem>

#include "platform/core/result.h"

namespace hv {

// Adds the size of every entry below `folder` to `total`: folders are
// descended into, anything else (files, links, sockets) adds its own size;
// links are never followed, so a link to a large folder adds only itself.
// The first folder or entry that cannot be read ends the whole walk with
// the system's text; what was added before it stays in `total`.
Status folder_size(const std::filesystem::path& folder, std::uint64_t& total);

}  // namespace hv

#pragma once
// The loop most content loaders share: every entry of a kind read in the
// frame's order, a failing one keeping its last good definition.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/result.h"
#include "play/project_files/data_bundle.h"

namespace hv::play {

// `read(entry, text)` files the definition, or fails with the entry's
// failure text; after a failure `keep(asset name)` puts the last
// good definition of that name back. Returns the frame's own errors, then
// every failure (a bundle member's without its JSON position), in order.
std::vector<std::string> read_content_entries(
    const std::filesystem::path& project, std::string_view kind,
    const std::function<Status(const ContentEntry&, const std::string&)>& read,
    const std::function<void(const std::string&)>& keep);

}  // namespace hv::play

#pragma once
// Save slots in a game's saves folder: one `<slot>.json` per slot, named by
// 1 to 64 ASCII letters, digits, `_` or `-` that are no device name.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/result.h"

namespace hv::play {

// `<folder>/<slot>.json`, or "bad slot name "<slot>": use 1 to 64 letters,
// digits, _ or -".
Result<std::filesystem::path> save_slot_path(const std::filesystem::path& folder, std::string_view slot);

// Whether the slot's file is a regular file (links followed); a bad name is
// the error above.
Result<bool> save_slot_exists(const std::filesystem::path& folder, std::string_view slot);

// The slots of the folder, sorted by their bytes: every `<name>.json` whose
// name is a slot name. A folder that cannot be listed has none.
std::vector<std::string> save_slot_names(const std::filesystem::path& folder);

// "no save "<slot>"; there are no saves" or "...; saves: a, b".
std::string no_save_text(const std::filesystem::path& folder, std::string_view slot);

}  // namespace hv::play

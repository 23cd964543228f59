#pragma once
// Changing one entry of a root data file (models.json, prefabs.json, ...)
// in place, keeping the other entries and their order.

#include <filesystem>
#include <optional>
#include <string_view>

#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::play {

// When the root file of `kind` holds an entry `name`, rewrites the file
// with that entry's value replaced and answers the file's path. Nothing
// (and nothing written) when there is no root file or no such entry. A
// root file that cannot be read or is no object of entries, or a failed
// write, is the error. The version replaced is kept as a backup.
Result<std::optional<std::filesystem::path>> update_json_data_file(const std::filesystem::path& project,
                                                                   std::string_view kind, std::string_view name,
                                                                   const json::Value& value);

}  // namespace hv::play

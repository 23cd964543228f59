#pragma once
// The notes command: list, add, edit and remove the notes pinned to the
// project's files.

#include <filesystem>

#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::play {

Result<json::Value> run_notes_command(const std::filesystem::path& project, const json::Value& args);

}  // namespace hv::play

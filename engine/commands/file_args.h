#pragma once
// Command arguments that name files. They come from outside the program
// (agents, scripts, play-tests), so they pass the project path check
// (platform/fs/inside.h): absolute paths, "..", links and the rest are
// refused.

#include <filesystem>
#include <string_view>

#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::engine {

class Engine;

// The `path` of a screenshot request (null or absent: a new name in the
// screenshots folder). A given path must end in .png (any case) and lie
// inside the project folder. The result is absolute.
Result<std::filesystem::path> resolve_screenshot_path(const Engine& engine, const json::Value* path);

}  // namespace hv::engine

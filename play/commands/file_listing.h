#pragma once
// The project's text files as the files and search commands see them: a
// walk that skips hidden names, links and tool folders, with caps on depth
// and count, never opening a file.

#include <filesystem>

#include "engine/commands/dispatch.h"
#include "json/value/value.h"

namespace hv::play {

inline constexpr std::size_t kListedFilesLimit = 3000;
inline constexpr int kListedFolderDepth = 8;

// Appends {modified, path, size} of each text file under `folder`, which
// lies `level` folders below `root`.
void list_project_files(const std::filesystem::path& root, const std::filesystem::path& folder,
                        json::Value& entries, int level);

// The files command: {files (sorted by path), root, truncated}.
json::Value run_files_command(const std::filesystem::path& root);

}  // namespace hv::play

namespace hv::play {

inline constexpr std::size_t kSearchMatchLimit = 500;

// The search command: `query` found line by line in the files that `files`
// lists, at most one match a line.
engine::EngineCommandResult run_search_command(const std::filesystem::path& root, const json::Value& args);

}  // namespace hv::play

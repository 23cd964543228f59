#pragma once
// Which project files collaboration carries: plain project paths that
// every member can store on Windows too (no hidden or tool folders, no
// build or save folders, no device names), of the file types a game is made
// of; and the walk that lists them in a project folder.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace hv::editor {

// A sync path holds at most this many bytes; a walk finds at most this many
// files, at most this many folders deep.
inline constexpr std::size_t kSyncPathBytes = 240;
inline constexpr std::size_t kSyncFileLimit = 20'000;
inline constexpr int kSyncFolderDepth = 12;

// Nothing when `path` (project-relative, "/" between components) may be
// synced; else the path quoted, a space and the reason.
std::optional<std::string> check_sync_path(std::string_view path);

// Whether a path component names a Windows device (CON, COM1, lpt9.txt ...).
bool is_device_name(std::string_view component);

// A folder name sync skips anywhere below the project (letter case aside).
bool is_skipped_sync_folder(std::string_view name);

struct FileStamp {
  std::optional<std::int64_t> modified_ns;  // last write, when the system tells it
  std::uint64_t size = 0;
  bool operator==(const FileStamp&) const = default;
};

// Every carried file below `project`, by sync path in byte order. Links are
// never followed; what cannot be read is left out.
std::map<std::string, FileStamp> collect_sync_files(const std::filesystem::path& project);

}  // namespace hv::editor

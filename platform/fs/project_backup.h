#pragma once
// Project writes and removals that keep the version they replace, so that a
// change made by a command, or a file a collaborator's sync replaced, can be
// undone (the game's backups and restore commands read the same store). Versions of a file live in their
// own folder under .halvern/backup, one file a version named by its time
// and the file's extension ("<ms>.json", "<ms>-1.json" for a second copy in
// the same millisecond); the newest 20 are kept. Nothing here follows a link.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/result.h"

namespace hv {

inline constexpr std::size_t kBackupVersionsKept = 20;

// Keeps a backup of the file's current version (none when the file is
// missing or already holds `bytes`), then writes `bytes` atomically, making
// missing folders. Failures read "<relative>: <reason>".
Status write_file_with_backup(const std::filesystem::path& project, std::string_view relative,
                              std::string_view bytes);

// Keeps `bytes` as the newest version of `relative`, for a writer that read
// the current version itself before replacing it. Failures read
// "<relative>: <reason>".
Status keep_file_version(const std::filesystem::path& project, std::string_view relative, std::string_view bytes);

// Keeps a backup of the file (none of an empty one), then deletes it. Failures read
// "<relative>: <reason>".
Status remove_file_with_backup(const std::filesystem::path& project, std::string_view relative);

struct BackupVersion {
  std::uint64_t time = 0;    // milliseconds since 1970, from the version file's name
  std::uint32_t number = 0;  // the n of "<ms>-<n>", 0 without one
  std::filesystem::path path;
};

// The file's kept versions, oldest first (by time, number, then path);
// empty when there is none.
std::vector<BackupVersion> list_backups(const std::filesystem::path& project, std::string_view relative);

}  // namespace hv

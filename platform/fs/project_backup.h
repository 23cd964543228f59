#pragma once
// The project file service: the one way the program's writers change a
// project's files, the game's file commands and the editor's collaboration
// alike. Each write or removal keeps the version it replaces, so that it can
// be undone (the game's backups, restore and rollback commands read the same
// store), and lands whole through a temporary beside the target and a
// rename. A writer beside the game's commands tells the game what it
// changed (ProjectChanges), which reloads it as after a command of its own.
// Versions of a file live in their own folder under .halvern/backup, one
// file a version named by its time and the file's extension ("<ms>.json",
// "<ms>-1.json" for a second copy in the same millisecond); the newest 20 are
// kept. Nothing here follows a link.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/result.h"
#include "platform/fs/atomic_file.h"

namespace hv {

class ProjectChanges;  // project_changes.h

inline constexpr std::size_t kBackupVersionsKept = 20;

// Keeps a backup of the file's current version (none when the file is
// missing or already holds `bytes`), then writes `bytes` atomically, making
// missing folders. Failures read "<relative>: <reason>", or "backup of
// <relative>: <reason>" for a copy that could not be kept (no part of it
// stays, and the file is left as it was).
Status write_file_with_backup(const std::filesystem::path& project, std::string_view relative,
                              std::string_view bytes);

// Keeps `bytes` as the newest version of `relative`, for a writer that read
// the current version itself before replacing it. Failures read
// "<relative>: <reason>".
Status keep_file_version(const std::filesystem::path& project, std::string_view relative, std::string_view bytes);

// Keeps a backup of the file (none of an empty one), then deletes it. Failures read
// "<relative>: <reason>".
Status remove_file_with_backup(const std::filesystem::path& project, std::string_view relative);

// A write by a writer that reads what it replaces itself, to compare it or
// to keep a copy of its own first (collaboration's file sync).
struct FileReplacement {
  // The new bytes, one part after another.
  std::span<const std::string> parts;
  // What stands at the path as the writer read it, kept as the newest
  // version unless it equals the new bytes; none when nothing was read.
  const std::string* current = nullptr;
  // The temporary beside the target.
  AtomicOptions temporary;
  // Told of the path once it is written.
  ProjectChanges* changes = nullptr;
};
Status replace_file_with_backup(const std::filesystem::path& project, std::string_view relative,
                                const FileReplacement& replacement);

// The same removal for a writer that read the file: `current` is kept (none
// of an empty one), the file deleted and `changes`, when given, told.
Status remove_file_with_backup(const std::filesystem::path& project, std::string_view relative,
                               const std::string& current, ProjectChanges* changes);

struct BackupVersion {
  std::uint64_t time = 0;    // milliseconds since 1970, from the version file's name
  std::uint32_t number = 0;  // the n of "<ms>-<n>", 0 without one
  std::filesystem::path path;
  std::uint64_t size = 0;    // bytes, as the listing found them
};

// The file's kept versions, oldest first (by time, number, then path);
// empty when there is none.
std::vector<BackupVersion> list_backups(const std::filesystem::path& project, std::string_view relative);

// A listed version's bytes, read through the backup folder without
// following a link put in place of the folder or the version.
Result<std::string> read_backup(const std::filesystem::path& project, std::string_view relative,
                                const BackupVersion& version);

}  // namespace hv

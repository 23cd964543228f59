#include "play/saves/project_backup.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <optional>
#include <system_error>

#include "platform/fs/files.h"
#include "platform/fs/project_file.h"

namespace hv::play {

namespace fs = std::filesystem;

namespace {

std::string backup_folder(std::string_view relative) { return ".halvern/backup/" + std::string(relative); }

std::uint64_t now_ms() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count());
}

std::unexpected<Error> named(std::string_view relative, const Error& error) {
  if (error.message.starts_with(relative) || error.message.starts_with("\"" + std::string(relative)))
    return std::unexpected(error);
  return fail(std::string(relative) + ": " + error.message);
}

std::optional<std::uint64_t> version_time(const std::string& name) {
  std::uint64_t t = 0;
  auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), t);
  if (ec != std::errc() || end != name.data() + name.size() || name.empty()) return std::nullopt;
  return t;
}

// Saves `bytes` as the newest version of `relative` and drops the oldest
// beyond the kept count.
Status keep_version(const fs::path& project, std::string_view relative, std::string_view bytes) {
  Result<ProjectFile> folder = open_project_folder(project, backup_folder(relative), true, ProjectLinks::none);
  if (!folder) return named(relative, folder.error());
  std::uint64_t time = now_ms();
  for (;; ++time) {
    Result<ProjectFile> file = create_new_file(*folder, std::to_string(time));
    if (!file) {
      if (is_already_there(file.error())) continue;
      return named(relative, file.error());
    }
    if (Status s = write_all(*file, bytes); !s) return named(relative, s.error());
    break;
  }
  std::vector<BackupVersion> versions = list_backups(project, relative);
  for (std::size_t i = 0; i + kBackupVersionsKept < versions.size(); ++i)
    ::unlinkat(folder->fd(), versions[i].path.filename().c_str(), 0);
  return {};
}

// The file's current bytes; nothing when it is missing.
Result<std::optional<std::string>> current_bytes(const fs::path& project, std::string_view relative) {
  Result<ProjectFile> file = open_project_file(project, relative, ProjectLinks::none);
  if (!file) {
    if (is_not_found(file.error())) return std::optional<std::string>{};
    return named(relative, file.error());
  }
  Result<std::string> bytes = file->read();
  if (!bytes) return named(relative, bytes.error());
  return std::optional<std::string>{std::move(*bytes)};
}

}  // namespace

Status write_file_with_backup(const fs::path& project, std::string_view relative, std::string_view bytes) {
  Result<std::optional<std::string>> old = current_bytes(project, relative);
  if (!old) return std::unexpected(old.error());
  if (*old && **old != bytes)
    if (Status s = keep_version(project, relative, **old); !s) return s;
  Result<fs::path> written = write_project_file(project, relative, bytes, ProjectLinks::none);
  if (!written) return named(relative, written.error());
  return {};
}

Status remove_file_with_backup(const fs::path& project, std::string_view relative) {
  Result<std::optional<std::string>> old = current_bytes(project, relative);
  if (!old) return std::unexpected(old.error());
  if (!*old) return fail(std::string(relative) + ": " + system_error_text(ENOENT));
  if (Status s = keep_version(project, relative, **old); !s) return s;
  const std::string text(relative);
  const std::size_t slash = text.find_last_of('/');
  const std::string parent = slash == std::string::npos ? "." : text.substr(0, slash);
  const std::string name = slash == std::string::npos ? text : text.substr(slash + 1);
  Result<ProjectFile> folder = open_project_folder(project, parent, false, ProjectLinks::none);
  if (!folder) return named(relative, folder.error());
  if (::unlinkat(folder->fd(), name.c_str(), 0) != 0) return fail(text + ": " + system_error_text(errno));
  return {};
}

std::vector<BackupVersion> list_backups(const fs::path& project, std::string_view relative) {
  std::vector<BackupVersion> out;
  Result<ProjectFile> folder = open_project_folder(project, backup_folder(relative), false, ProjectLinks::none);
  if (!folder) return out;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder->path(), ec)) {
    if (!entry.is_regular_file(ec) || entry.is_symlink(ec)) continue;
    if (std::optional<std::uint64_t> t = version_time(entry.path().filename().string()))
      out.push_back({*t, entry.path()});
  }
  std::sort(out.begin(), out.end(), [](const BackupVersion& a, const BackupVersion& b) { return a.time < b.time; });
  return out;
}

}  // namespace hv::play

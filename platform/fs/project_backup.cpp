#include "platform/fs/project_backup.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <optional>
#include <system_error>
#include <tuple>
#include <utility>

#include "platform/fs/file_io.h"
#include "platform/fs/files.h"
#include "platform/fs/project_changes.h"
#include "platform/fs/project_file.h"

namespace hv {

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

// A copy that could not be kept: its folder or its bytes.
std::unexpected<Error> copy_failed(std::string_view relative, const Error& error) {
  std::string_view why = error.message;
  if (why.starts_with(relative) && why.substr(relative.size()).starts_with(": ")) why.remove_prefix(relative.size() + 2);
  return fail("backup of " + std::string(relative) + ": " + std::string(why));
}

// The part of a file name after its last dot: none for a name without a
// dot, one whose only dot leads it (.gitignore), and "..".
std::optional<std::string_view> name_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || name == "..") return std::nullopt;
  return name.substr(dot + 1);
}

std::optional<std::uint64_t> whole_number(std::string_view text) {
  std::uint64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return v;
}

// "<ms>" or "<ms>-<n>" before the copy's suffix; names of other files in
// the folder read as nothing, so they are neither listed nor pruned.
std::optional<std::pair<std::uint64_t, std::uint32_t>> copy_name_parts(std::string_view name) {
  std::string_view stem = name;
  if (std::optional<std::string_view> ext = name_extension(name)) stem = name.substr(0, name.size() - ext->size() - 1);
  const std::size_t dash = stem.find('-');
  std::optional<std::uint64_t> time = whole_number(stem.substr(0, dash));
  if (!time) return std::nullopt;
  std::uint32_t number = 0;
  if (dash != std::string_view::npos) {
    std::optional<std::uint64_t> n = whole_number(stem.substr(dash + 1));
    if (!n || *n > 0xFFFFFFFFu) return std::nullopt;
    number = static_cast<std::uint32_t>(*n);
  }
  return std::pair{*time, number};
}

// The versions in the backup folder that was opened, listed through it, so
// that a link put in its place meanwhile is not followed.
std::vector<BackupVersion> versions_in(const ProjectFile& folder) {
  std::vector<BackupVersion> out;
  const int fd = ::dup(folder.fd());
  DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
  if (!dir) {
    if (fd >= 0) ::close(fd);
    return out;
  }
  while (const dirent* entry = ::readdir(dir)) {
    struct stat st{};
    if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    if (auto parts = copy_name_parts(entry->d_name))
      out.push_back({parts->first, parts->second, folder.path() / entry->d_name, static_cast<std::uint64_t>(st.st_size)});
  }
  ::closedir(dir);
  std::sort(out.begin(), out.end(), [](const BackupVersion& a, const BackupVersion& b) {
    return std::tie(a.time, a.number, a.path) < std::tie(b.time, b.number, b.path);
  });
  return out;
}

// Saves `bytes` as the newest version of `relative` and drops the oldest
// beyond the kept count.
Status keep_version(const fs::path& project, std::string_view relative, std::string_view bytes) {
  Result<ProjectFile> folder = open_project_folder(project, backup_folder(relative), true, ProjectLinks::none);
  if (!folder) return copy_failed(relative, folder.error());
  const std::string stamp = std::to_string(now_ms());
  const std::size_t slash = relative.rfind('/');
  const std::string_view file_name = slash == std::string_view::npos ? relative : relative.substr(slash + 1);
  std::string suffix;
  if (std::optional<std::string_view> ext = name_extension(file_name)) suffix = "." + std::string(*ext);
  // A second copy within the same millisecond takes the next free number.
  for (std::uint32_t n = 0;; ++n) {
    const std::string name = n == 0 ? stamp + suffix : stamp + "-" + std::to_string(n) + suffix;
    Result<ProjectFile> file = create_new_file(*folder, name);
    if (!file) {
      if (is_already_there(file.error())) continue;
      return copy_failed(relative, file.error());
    }
    if (Status s = write_all(*file, bytes); !s) {
      // A part of the old bytes is no copy of them: it would be offered,
      // and restored, as the file's last version.
      ::unlinkat(folder->fd(), name.c_str(), 0);
      return copy_failed(relative, s.error());
    }
    break;
  }
  std::vector<BackupVersion> versions = versions_in(*folder);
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

// Whether the parts, one after another, are exactly `bytes`.
bool equals_parts(std::string_view bytes, std::span<const std::string> parts) {
  for (const std::string& part : parts) {
    if (!bytes.starts_with(part)) return false;
    bytes.remove_prefix(part.size());
  }
  return bytes.empty();
}

}  // namespace

Status keep_file_version(const fs::path& project, std::string_view relative, std::string_view bytes) {
  return keep_version(project, relative, bytes);
}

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
  return remove_file_with_backup(project, relative, **old, nullptr);
}

Status remove_file_with_backup(const fs::path& project, std::string_view relative, const std::string& current,
                               ProjectChanges* changes) {
  // An empty file equals what its removal leaves: nothing worth a copy.
  if (!current.empty())
    if (Status s = keep_version(project, relative, current); !s) return s;
  const std::string text(relative);
  const std::size_t slash = text.find_last_of('/');
  const std::string parent = slash == std::string::npos ? "." : text.substr(0, slash);
  const std::string name = slash == std::string::npos ? text : text.substr(slash + 1);
  Result<ProjectFile> folder = open_project_folder(project, parent, false, ProjectLinks::none);
  if (!folder) return named(relative, folder.error());
  if (::unlinkat(folder->fd(), name.c_str(), 0) != 0) return fail(text + ": " + system_error_text(errno));
  if (changes) changes->note(text);
  return {};
}

Status replace_file_with_backup(const fs::path& project, std::string_view relative, const FileReplacement& r) {
  if (r.current && !equals_parts(*r.current, r.parts))
    if (Status s = keep_version(project, relative, *r.current); !s) return s;
  if (Status s = write_project_parts(project, relative, r.parts, r.temporary); !s) return named(relative, s.error());
  if (r.changes) r.changes->note(std::string(relative));
  return {};
}

std::vector<BackupVersion> list_backups(const fs::path& project, std::string_view relative) {
  Result<ProjectFile> folder = open_project_folder(project, backup_folder(relative), false, ProjectLinks::none);
  return folder ? versions_in(*folder) : std::vector<BackupVersion>{};
}

Result<std::string> read_backup(const fs::path& project, std::string_view relative, const BackupVersion& version) {
  Result<ProjectFile> file =
      open_project_file(project, backup_folder(relative) + "/" + version.path.filename().string(), ProjectLinks::none);
  if (!file) return std::unexpected(file.error());
  return fs_io::read_opened(file->fd(), SIZE_MAX);
}

}  // namespace hv

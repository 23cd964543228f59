#pragma once
// Opening a project file in the same step that checks its path. The path is
// walked one folder at a time from the opened project folder, never through
// a link that leads out of it, and the caller gets the opened file with the
// path it was reached by; nothing is resolved, dropped and looked up again,
// so a link planted in the project between a check and a use changes
// nothing.

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "platform/core/result.h"
#include "platform/fs/atomic_file.h"

namespace hv {

// Whether links inside the project are followed. `inside`: a link whose
// target stays in the project is followed (an absolute target, or one that
// climbs out, is refused); `none`: any link on the way is refused as the
// project path check refuses it ("<path> goes through a link, which games
// may not use"), for game paths and for the files the program makes for
// itself.
enum class ProjectLinks { inside, none };

// An open file or folder of a project and the path it was reached by (the
// project folder joined with the names walked, links already followed).
class ProjectFile {
 public:
  ProjectFile() = default;
  ProjectFile(ProjectFile&& other) noexcept;
  ProjectFile& operator=(ProjectFile&& other) noexcept;
  // Takes over `fd`.
  ProjectFile(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
  ProjectFile(const ProjectFile&) = delete;
  ProjectFile& operator=(const ProjectFile&) = delete;
  ~ProjectFile();

  int fd() const { return fd_; }
  const std::filesystem::path& path() const { return path_; }

  // The whole file, or its first `max_bytes` bytes.
  Result<std::string> read(std::size_t max_bytes = static_cast<std::size_t>(-1)) const;

 private:
  int fd_ = -1;
  std::filesystem::path path_;
};

// Opens `relative` (separated by '/' or '\') below `root` for reading. Only
// regular files open; a folder or a pipe is an error, never a wait. The path
// meets check_project_path (platform/fs/inside.h) first, with its refusals;
// other errors are the system's text.
Result<ProjectFile> open_project_file(const std::filesystem::path& root, std::string_view relative,
                                      ProjectLinks links = ProjectLinks::inside);

// Opens the folder `relative` below `root`, making the folders that are
// missing on the way when `create` is set.
Result<ProjectFile> open_project_folder(const std::filesystem::path& root, std::string_view relative, bool create,
                                        ProjectLinks links = ProjectLinks::inside);

// Writes `bytes` to the project file `relative` through a fresh "<name>.tmp"
// beside it, renamed over it, so a reader sees the old file or the new one.
// Missing folders on the way are made. A link where the file goes is
// replaced, never written through; the new file keeps the permissions of the
// one it replaces. Answers the path written.
Result<std::filesystem::path> write_project_file(const std::filesystem::path& root, std::string_view relative,
                                                 std::string_view bytes, ProjectLinks links = ProjectLinks::inside);
// The same for bytes that come in parts, written one after another, through
// the temporary `temporary` names; missing folders are always made. The
// errors are the system's text, without the path.
Status write_project_parts(const std::filesystem::path& root, std::string_view relative,
                           std::span<const std::string> parts, const AtomicOptions& temporary,
                           ProjectLinks links = ProjectLinks::none);

// "<kind>/<name>.json", the file of a named content entry (a model or a
// material the program saves): refused unless it passes check_project_path.
Result<std::string> project_entry_name(std::string_view kind, std::string_view name);

// Writes that entry's file with write_project_file; answers the path written.
Result<std::filesystem::path> write_project_entry(const std::filesystem::path& root, std::string_view kind,
                                                  std::string_view name, std::string_view bytes);

// Makes the new file `name` in an opened folder, failing when the name is
// taken (is_already_there) or is a link.
Result<ProjectFile> create_new_file(const ProjectFile& folder, std::string_view name);
// Makes the file `name` in an opened folder afresh, for a file the program
// starts anew each time (a log): what was there, a file or a link, is
// removed first and a link is never followed; a folder there is an error.
Result<ProjectFile> create_fresh_file(const ProjectFile& folder, std::string_view name);
// Writes all of `bytes` to an opened file.
Status write_all(const ProjectFile& file, std::string_view bytes);

// True when an error says the name was already taken.
bool is_already_there(const Error& error);

}  // namespace hv

/*
 * Walks a project path one component at a time, opening each relative to the descriptor of the
 * folder before it. The functions that take a project root and open or write below it build a
 * ProjectWalk, whose `start` has to succeed before any other step. A read then opens the last name
 * itself, while a write leaves that name unopened and passes it with its folder's descriptor to
 * the atomic writer. A link's target joins the queue of names still to walk, so it meets the same
 * checks as the rest. Opened results leave as a ProjectFile, which owns its descriptor.
 */
#include "platform/fs/project_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <string>
#include <vector>

#include "platform/fs/file_io.h"
#include "platform/fs/files.h"
#include "platform/fs/inside.h"
#include "platform/text/quote.h"

namespace hv {

namespace fs = std::filesystem;
using fs_io::UniqueFd;

namespace {

// Links followed in one walk before it is taken for a loop, as the system's
// own lookup counts them.
constexpr int kMostLinks = 40;

// The components of a relative path, either separator; empty parts and "."
// are dropped.
std::deque<std::string> components(std::string_view text) {
  std::deque<std::string> out;
  std::size_t start = 0;
  // `start` may equal the size once, after a trailing separator, which gives one more empty part
  // to drop: "a//b/./" comes out as "a", "b".
  while (start <= text.size()) {
    std::size_t end = text.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view part = text.substr(start, end - start);
    if (!part.empty() && part != ".") out.emplace_back(part);
    start = end + 1;
  }
  return out;
}

// One walk from the project folder down a relative path: the folders opened
// so far (the project folder first) and the names that reached them.
class ProjectWalk {
 public:
  ProjectWalk(const fs::path& root, std::string_view relative, ProjectLinks links)
      : root_(root), relative_(relative), links_(links) {}

  Status start() {
    // This refuses any ".." the caller wrote, so a ".." met later in the queue came from a link's
    // target.
    if (Status plain = check_project_path(relative_); !plain) return plain;
    UniqueFd top(::open(root_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (top.fd < 0) return fail(system_error_text(errno));
    folders_.push_back(std::move(top));
    pending_ = components(relative_);
    return {};
  }

  // Walks every component but the last, which is left for the caller; with
  // `create`, folders that are missing are made. Fails when what is left
  // names a folder rather than a file.
  Status walk_folders(bool create) {
    // A lone ".." is walked too, since it can never be the name of a file. A link to ".." as the
    // last component therefore empties the queue and ends in the error below, as does a path like
    // ".", which has no components at all.
    while (pending_.size() > 1 || (!pending_.empty() && pending_.front() == "..")) {
      std::string name = std::move(pending_.front());
      pending_.pop_front();
      if (Status s = enter(name, create); !s) return s;
    }
    if (pending_.empty()) return fail(quote(relative_) + " names a folder, not a file");
    return {};
  }

  // Walks the last component as a folder too.
  Status walk_all(bool create) {
    // An empty queue is fine here: for "." nothing is walked and the result is the project folder
    // itself, which remove_file_with_backup relies on for files at the top level.
    while (!pending_.empty()) {
      std::string name = std::move(pending_.front());
      pending_.pop_front();
      if (Status s = enter(name, create); !s) return s;
    }
    return {};
  }

  // The last component, once walk_folders is done; opening it may meet a
  // link, whose target then continues the walk.
  Result<ProjectFile> open_last(int flags) {
    for (;;) {
      // Runs again after each link, because a target such as "v2/a.json" brings folders of its own
      // to walk before the new last name. Nothing is created on this path.
      if (Status s = walk_folders(false); !s) return std::unexpected(s.error());
      const std::string name = std::move(pending_.front());
      pending_.pop_front();
      UniqueFd f(::openat(folder(), name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC));
      if (f.fd >= 0) return ProjectFile(f.release(), path_of(name));
      if (errno != ELOOP) return fail(system_error_text(errno));
      // ELOOP under O_NOFOLLOW: the name is a link.
      UniqueFd link(::openat(folder(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
      // This descriptor stands for the link itself, not its target, so `follow` reads the very
      // link that was opened here.
      if (link.fd < 0) return fail(system_error_text(errno));
      if (Status s = follow(link.fd); !s) return std::unexpected(s.error());
    }
  }

  ProjectFile take_folder() {
    // Built before the descriptor is moved out. The walk has given away its current folder after
    // this call and must not be used again.
    fs::path path = path_of({});
    UniqueFd last = std::move(folders_.back());
    // An O_PATH descriptor serves the *at calls; reopen it for listing too.
    UniqueFd readable(::openat(last.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A folder that may be searched but not read cannot be reopened; the O_PATH descriptor is then
    // returned, good for opening names below it but not for listing.
    return ProjectFile(readable.fd >= 0 ? readable.release() : last.release(), std::move(path));
  }

  int folder() const { return folders_.back().fd; }
  // Valid after walk_folders has succeeded, which guarantees that one name is left in the queue.
  const std::string& last_name() const { return pending_.front(); }

  fs::path path_of(const std::string& last) const {
    fs::path p = root_;
    for (const std::string& name : names_) p /= name;
    if (!last.empty()) p /= last;
    return p;
  }

 private:
  Status enter(const std::string& name, bool create) {
    if (name == "..") {
      // Only a link's target can climb; never above the project folder.
      if (names_.empty()) return fail(quote(relative_) + " leads out of the project folder through a link");
      // Steps back to the descriptor already held instead of asking the disk for "..", so a folder
      // moved meanwhile cannot change where the walk goes.
      folders_.pop_back();
      names_.pop_back();
      return {};
    }
    // With O_PATH and O_NOFOLLOW together a link opens successfully as itself, so links are
    // recognised by the type check below and not by an error.
    UniqueFd next(::openat(folder(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (next.fd < 0 && errno == ENOENT && create) {
      // EEXIST means another process or thread made the name first. Whatever it made is opened and
      // checked like any other step.
      if (::mkdirat(folder(), name.c_str(), 0777) != 0 && errno != EEXIST) return fail(system_error_text(errno));
      next.fd = ::openat(folder(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    }
    if (next.fd < 0) return fail(system_error_text(errno));
    struct stat st {};
    if (::fstat(next.fd, &st) != 0) return fail(system_error_text(errno));
    if (S_ISLNK(st.st_mode)) return follow(next.fd);
    if (!S_ISDIR(st.st_mode)) return fail(system_error_text(ENOTDIR));
    folders_.push_back(std::move(next));
    names_.push_back(name);
    return {};
  }

  // Puts a link's target in front of what is left to walk.
  Status follow(int link_fd) {
    if (links_ == ProjectLinks::none) return std::unexpected(through_a_link(relative_));
    // The count covers the whole walk, not one component: the 40th link still passes and the 41st
    // fails, which ends links that point at each other.
    if (++links_followed_ > kMostLinks) return fail(system_error_text(ELOOP));
    char target[4096];
    ssize_t n = ::readlinkat(link_fd, "", target, sizeof target);
    if (n < 0) return fail(system_error_text(errno));
    // readlinkat cuts a long target without an error, so a completely filled buffer may hold a
    // part of it and is refused.
    if (static_cast<std::size_t>(n) == sizeof target) return fail(system_error_text(ENAMETOOLONG));
    std::string_view text(target, static_cast<std::size_t>(n));
    if (text.empty() || text.front() == '/')
      return fail(quote(relative_) + " leads out of the project folder through a link");
    std::deque<std::string> parts = components(text);
    // The current folder is still the one that holds the link, which is where a relative target
    // starts. With "cur" linking to "v2/data", the path "cur/a.json" has "a.json" left and goes on
    // as "v2", "data", "a.json".
    pending_.insert(pending_.begin(), parts.begin(), parts.end());
    return {};
  }

  // Root and path are borrowed from the caller, so a walk must not outlive the arguments it was
  // built from.
  const fs::path& root_;
  std::string_view relative_;
  ProjectLinks links_;
  // Holds one entry more than `names_`, the project folder being first; `enter` pushes and pops
  // both together.
  std::vector<UniqueFd> folders_;
  std::vector<std::string> names_;
  std::deque<std::string> pending_;
  int links_followed_ = 0;
};

}  // namespace

ProjectFile::ProjectFile(ProjectFile&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) {
  // Ownership moves with the descriptor; left in place, it would be closed twice.
  other.fd_ = -1;
}

ProjectFile& ProjectFile::operator=(ProjectFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
    path_ = std::move(other.path_);
  }
  return *this;
}

ProjectFile::~ProjectFile() {
  if (fd_ >= 0) ::close(fd_);
}

Result<std::string> ProjectFile::read(std::size_t max_bytes) const { return fs_io::read_opened(fd_, max_bytes); }

Result<ProjectFile> open_project_file(const fs::path& root, std::string_view relative, ProjectLinks links) {
  ProjectWalk walk(root, relative, links);
  if (Status s = walk.start(); !s) return std::unexpected(s.error());
  // Non-blocking, so that a pipe left in the project is refused, not waited on.
  Result<ProjectFile> file = walk.open_last(O_RDONLY | O_NONBLOCK);
  if (!file) return file;
  struct stat st {};
  // Asks the opened descriptor, not the path, so the type belongs to the file that will be read. A
  // folder opens for reading without an error and has to be turned away here.
  if (::fstat(file->fd(), &st) != 0) return fail(system_error_text(errno));
  if (S_ISDIR(st.st_mode)) return fail(system_error_text(EISDIR));
  if (!S_ISREG(st.st_mode)) return fail("not a regular file");
  return file;
}

Result<ProjectFile> open_project_folder(const fs::path& root, std::string_view relative, bool create,
                                        ProjectLinks links) {
  ProjectWalk walk(root, relative, links);
  if (Status s = walk.start(); !s) return std::unexpected(s.error());
  if (Status s = walk.walk_all(create); !s) return std::unexpected(s.error());
  return walk.take_folder();
}

Result<fs::path> write_project_file(const fs::path& root, std::string_view relative, std::string_view bytes,
                                    ProjectLinks links) {
  ProjectWalk walk(root, relative, links);
  if (Status s = walk.start(); !s) return std::unexpected(s.error());
  if (Status s = walk.walk_folders(true); !s) return std::unexpected(s.error());
  const std::string name = walk.last_name();
  // The last name was never opened, so a link there is not followed, even with
  // ProjectLinks::inside.
  if (Status s = fs_io::write_atomic_in(walk.folder(), name, bytes); !s) return std::unexpected(s.error());
  return walk.path_of(name);
}

Status write_project_parts(const fs::path& root, std::string_view relative, std::span<const std::string> parts,
                           const AtomicOptions& temporary, ProjectLinks links) {
  ProjectWalk walk(root, relative, links);
  if (Status s = walk.start(); !s) return s;
  if (Status s = walk.walk_folders(true); !s) return s;
  Result<AtomicFile> file = AtomicFile::create_in(walk.folder(), walk.last_name(), temporary);
  if (!file) return std::unexpected(file.error());
  for (const std::string& part : parts)
    if (Status s = file->write(part); !s) return s;
  // Reached after every part was written; a failed write returns earlier, without the commit.
  return file->commit();
}

Result<std::string> project_entry_name(std::string_view kind, std::string_view name) {
  // Without this check an empty name would become "<kind>/.json". A name may hold separators:
  // "a/b" gives "<kind>/a/b.json".
  if (name.empty()) return fail("an empty name does not name a project file");
  std::string relative(kind);
  relative += '/';
  relative += name;
  relative += ".json";
  if (Status checked = check_project_path(relative); !checked) return std::unexpected(checked.error());
  return relative;
}

Result<fs::path> write_project_entry(const fs::path& root, std::string_view kind, std::string_view name,
                                     std::string_view bytes) {
  Result<std::string> relative = project_entry_name(kind, name);
  if (!relative) return std::unexpected(relative.error());
  return write_project_file(root, *relative, bytes);
}

Result<ProjectFile> create_new_file(const ProjectFile& folder, std::string_view name) {
  const std::string text(name);
  // O_EXCL makes the test and the creation one step, so two writers cannot both get the name.
  // `name` should be a single plain step, as it does not pass check_project_path here.
  UniqueFd f(::openat(folder.fd(), text.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (f.fd < 0) return fail(system_error_text(errno));
  return ProjectFile(f.release(), folder.path() / text);
}

Result<ProjectFile> create_fresh_file(const ProjectFile& folder, std::string_view name) {
  const std::string text(name);
  Result<UniqueFd> f = fs_io::create_fresh_at(folder.fd(), text, 0644);
  if (!f) return std::unexpected(f.error());
  return ProjectFile(f->release(), folder.path() / text);
}

Status write_all(const ProjectFile& file, std::string_view bytes) { return fs_io::write_whole(file.fd(), bytes); }

// Compares message text, so it recognises the bare system text that create_new_file returns; an
// error with a path put in front no longer matches. keep_version depends on it to try the next
// number.
bool is_already_there(const Error& error) { return error.message == system_error_text(EEXIST); }

}  // namespace hv

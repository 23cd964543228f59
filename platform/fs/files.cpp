#include "platform/fs/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/fs/file_io.h"

namespace hv {

namespace fs_io {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    if (fd >= 0) ::close(fd);
    fd = other.release();
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd >= 0) ::close(fd);
}

Result<std::string> read_opened(int fd, std::size_t max_bytes) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail(system_error_text(errno));
  if (S_ISDIR(st.st_mode)) return fail(system_error_text(EISDIR));
  if (!S_ISREG(st.st_mode)) return fail("not a regular file");
  std::string data;
  if (st.st_size > 0) data.reserve(std::min(static_cast<std::size_t>(st.st_size), max_bytes));
  char buf[1 << 16];
  while (data.size() < max_bytes) {
    ssize_t n = ::read(fd, buf, std::min(sizeof buf, max_bytes - data.size()));
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(system_error_text(errno));
    }
    if (n == 0) break;
    data.append(buf, static_cast<std::size_t>(n));
  }
  return data;
}

Status write_whole(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(system_error_text(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Status write_atomic_in(int dir_fd, const std::string& name, std::string_view bytes) {
  const std::string tmp = name + ".tmp";
  {
    // A stale temporary may be a link planted in a project folder; opening
    // through it would overwrite whatever it points at. Remove it and make a
    // fresh file, never following a link.
    if (::unlinkat(dir_fd, tmp.c_str(), 0) != 0 && errno != ENOENT && errno != EISDIR)
      return fail(system_error_text(errno));
    UniqueFd f(::openat(dir_fd, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (f.fd < 0) return fail(system_error_text(errno));
    // The new file keeps the permissions of the one it replaces (a 0600
    // file stays private).
    struct stat old {};
    if (::fstatat(dir_fd, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode))
      ::fchmod(f.fd, old.st_mode & 07777);
    Status written = write_whole(f.fd, bytes);
    if (written && ::fsync(f.fd) != 0) written = fail(system_error_text(errno));
    if (!written) {
      ::unlinkat(dir_fd, tmp.c_str(), 0);
      return written;
    }
  }
  if (::renameat(dir_fd, tmp.c_str(), dir_fd, name.c_str()) != 0) {
    int err = errno;
    ::unlinkat(dir_fd, tmp.c_str(), 0);
    return fail(system_error_text(err));
  }
  return {};
}

}  // namespace fs_io

std::string system_error_text(int err) { return std::strerror(err); }

// Compared with the system's own text, which follows the message locale.
bool is_not_found(const Error& error) { return error.message == system_error_text(ENOENT); }

Result<std::string> read_file(const fs::path& path, std::size_t max_bytes) {
  // Non-blocking, so that opening a FIFO does not wait for a writer.
  fs_io::UniqueFd f(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (f.fd < 0) return fail(system_error_text(errno));
  return fs_io::read_opened(f.fd, max_bytes);
}

Status write_file_atomic(const fs::path& path, std::string_view bytes) {
  std::error_code ec;
  fs_io::UniqueFd dir;
  if (path.has_parent_path()) {
    fs::create_directories(path.parent_path(), ec);
    if (ec) return fail(ec.message());
    dir.fd = ::open(path.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir.fd < 0) return fail(system_error_text(errno));
  }
  return fs_io::write_atomic_in(dir.fd >= 0 ? dir.fd : AT_FDCWD, path.filename().string(), bytes);
}

}  // namespace hv

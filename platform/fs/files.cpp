#include "platform/fs/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/fs/atomic_file.h"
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

Result<UniqueFd> create_fresh_at(int dir_fd, const std::string& name, unsigned mode) {
  // Another writer may make the name again between the removal and the
  // creation; a few rounds settle it.
  for (int round = 0; round < 3; ++round) {
    if (::unlinkat(dir_fd, name.c_str(), 0) != 0 && errno != ENOENT) return fail(system_error_text(errno));
    UniqueFd f(::openat(dir_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (f.fd >= 0) return f;
    if (errno != EEXIST) return fail(system_error_text(errno));
  }
  return fail(system_error_text(EEXIST));
}

Status write_atomic_in(int dir_fd, const std::string& name, std::string_view bytes) {
  Result<AtomicFile> file = AtomicFile::create_in(dir_fd, name);
  if (!file) return std::unexpected(file.error());
  if (Status written = file->write(bytes); !written) return written;
  return file->commit();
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

Result<std::string> read_file_no_link(const fs::path& path, std::size_t max_bytes) {
  fs_io::UniqueFd f(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
  if (f.fd < 0) return fail(errno == ELOOP ? "is a link, which is not followed" : system_error_text(errno));
  return fs_io::read_opened(f.fd, max_bytes);
}

Status write_file_atomic(const fs::path& path, std::string_view bytes) { return write_file_atomic(path, bytes, {}); }

}  // namespace hv

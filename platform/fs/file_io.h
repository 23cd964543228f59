#pragma once
// The file operations shared by path-based and project-relative access:
// reading an opened file and writing a file atomically inside an opened
// folder. Used inside platform/fs only.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/core/result.h"

namespace hv::fs_io {

// Closes the descriptor it holds.
struct UniqueFd {
  int fd = -1;
  UniqueFd() = default;
  explicit UniqueFd(int f) : fd(f) {}
  UniqueFd(UniqueFd&& other) noexcept : fd(other.fd) { other.fd = -1; }
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();
  int release() {
    int f = fd;
    fd = -1;
    return f;
  }
};

// Reads a regular file opened for reading, whole or its first `max_bytes`.
Result<std::string> read_opened(int fd, std::size_t max_bytes);

// Makes `name` in the folder `dir_fd` a new empty file open for writing:
// what stands at the name (a file a crash left, a link) is removed without
// being followed, then the file is created exclusively and never through a
// link. A folder at the name is an error.
Result<UniqueFd> create_fresh_at(int dir_fd, const std::string& name, unsigned mode);

// Writes `bytes` to `<name>.tmp` in the folder `dir_fd` (an AtomicFile),
// flushes it and renames it over `name`. The new file keeps the
// permissions of a regular file it replaces.
Status write_atomic_in(int dir_fd, const std::string& name, std::string_view bytes);

// Writes all of `bytes` to `fd`.
Status write_whole(int fd, std::string_view bytes);

}  // namespace hv::fs_io

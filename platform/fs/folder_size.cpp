#include "platform/fs/folder_size.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/fs/files.h"

namespace hv {

namespace {

struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};

// Walks an opened folder. The descriptor passes to the listing, which
// closes it.
Status walk(int fd, std::uint64_t& total) {
  std::unique_ptr<DIR, DirCloser> dir(::fdopendir(fd));
  if (!dir) {
    const int err = errno;
    ::close(fd);
    return fail(system_error_text(err));
  }
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (!entry) {
      if (errno != 0) return fail(system_error_text(errno));
      return {};
    }
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    struct stat st {};
    if (::fstatat(::dirfd(dir.get()), name, &st, AT_SYMLINK_NOFOLLOW) != 0) return fail(system_error_text(errno));
    if (!S_ISDIR(st.st_mode)) {
      total += static_cast<std::uint64_t>(st.st_size);
      continue;
    }
    // O_NOFOLLOW: a folder swapped for a link since the look above is not
    // walked into.
    const int sub = ::openat(::dirfd(dir.get()), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0) return fail(system_error_text(errno));
    if (Status s = walk(sub, total); !s) return s;
  }
}

}  // namespace

Status folder_size(const std::filesystem::path& folder, std::uint64_t& total) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail(system_error_text(errno));
  return walk(fd, total);
}

}  // namespace hv

#include "platform/fs/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <utility>

#include "platform/fs/file_io.h"
#include "platform/fs/files.h"

namespace hv {

namespace fs = std::filesystem;

Result<AtomicFile> AtomicFile::create(const fs::path& path, const AtomicOptions& options) {
  const fs::path parent = path.has_parent_path() ? path.parent_path() : fs::path(".");
  if (options.make_folders) {
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) return fail(ec.message());
  }
  fs_io::UniqueFd dir(::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (dir.fd < 0) return fail(system_error_text(errno));
  return create_in(dir.fd, path.filename().string(), options);
}

Result<AtomicFile> AtomicFile::create_in(int dir_fd, const std::string& name, const AtomicOptions& options) {
  AtomicFile out;
  out.dir_ = ::fcntl(dir_fd, F_DUPFD_CLOEXEC, 0);
  if (out.dir_ < 0) return fail(system_error_text(errno));
  out.name_ = name;
  out.temporary_ = options.prefix + name + options.suffix;
  Result<fs_io::UniqueFd> made = fs_io::create_fresh_at(out.dir_, out.temporary_, options.mode);
  if (!made) return std::unexpected(made.error());
  out.fd_ = made->release();
  struct stat old {};
  if (options.keep_mode && ::fstatat(out.dir_, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode))
    ::fchmod(out.fd_, old.st_mode & 07777);
  return out;
}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : dir_(std::exchange(other.dir_, -1)),
      fd_(std::exchange(other.fd_, -1)),
      name_(std::move(other.name_)),
      temporary_(std::move(other.temporary_)) {}

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept {
  if (this != &other) {
    discard();
    if (dir_ >= 0) ::close(dir_);
    dir_ = std::exchange(other.dir_, -1);
    fd_ = std::exchange(other.fd_, -1);
    name_ = std::move(other.name_);
    temporary_ = std::move(other.temporary_);
  }
  return *this;
}

AtomicFile::~AtomicFile() {
  discard();
  if (dir_ >= 0) ::close(dir_);
}

Status AtomicFile::write(std::string_view bytes) {
  if (fd_ < 0) return fail(system_error_text(EBADF));
  return fs_io::write_whole(fd_, bytes);
}

Status AtomicFile::commit() { return finish(false); }

Status AtomicFile::commit_new() { return finish(true); }

Status AtomicFile::finish(bool keep_existing) {
  if (fd_ < 0) return fail(system_error_text(EBADF));
  Status done;
  if (::fsync(fd_) != 0) done = fail(system_error_text(errno));
  if (::close(std::exchange(fd_, -1)) != 0 && done) done = fail(system_error_text(errno));
  const unsigned flags = keep_existing ? RENAME_NOREPLACE : 0;
  if (done && ::renameat2(dir_, temporary_.c_str(), dir_, name_.c_str(), flags) != 0)
    done = fail(system_error_text(errno));
  if (!done) ::unlinkat(dir_, temporary_.c_str(), 0);
  return done;
}

void AtomicFile::discard() {
  if (fd_ < 0) return;
  ::close(std::exchange(fd_, -1));
  ::unlinkat(dir_, temporary_.c_str(), 0);
}

Result<int> open_fresh_file(const fs::path& path, unsigned mode) {
  const fs::path parent = path.has_parent_path() ? path.parent_path() : fs::path(".");
  fs_io::UniqueFd dir(::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (dir.fd < 0) return fail(system_error_text(errno));
  Result<fs_io::UniqueFd> made = fs_io::create_fresh_at(dir.fd, path.filename().string(), mode);
  if (!made) return std::unexpected(made.error());
  return made->release();
}

Status copy_file_atomic(const fs::path& from, const fs::path& to, unsigned add_mode) {
  const auto failed = [](const fs::path& path, std::string reason) { return fail(path.string() + ": " + reason); };
  // Not blocking, so that a pipe at `from` is refused rather than waited on.
  fs_io::UniqueFd in(::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat st {};
  if (in.fd < 0 || ::fstat(in.fd, &st) != 0) return failed(from, system_error_text(errno));
  if (!S_ISREG(st.st_mode)) return failed(from, "not a regular file");
  AtomicOptions options;
  options.mode = (st.st_mode | add_mode) & 07777;
  options.keep_mode = false;
  Result<AtomicFile> out = AtomicFile::create(to, options);
  if (!out) return failed(to, out.error().message);
  std::string buffer(1 << 20, '\0');
  for (;;) {
    const ssize_t n = ::read(in.fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failed(from, system_error_text(errno));
    if (n == 0) break;
    if (Status written = out->write(std::string_view(buffer.data(), std::size_t(n))); !written)
      return failed(to, written.error().message);
  }
  if (Status done = out->commit(); !done) return failed(to, done.error().message);
  return {};
}

Status write_file_atomic(const fs::path& path, std::string_view bytes, const AtomicOptions& options) {
  Result<AtomicFile> file = AtomicFile::create(path, options);
  if (!file) return std::unexpected(file.error());
  if (Status written = file->write(bytes); !written) return written;
  return file->commit();
}

}  // namespace hv

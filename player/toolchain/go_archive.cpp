/*
 * Unpacks a gzipped tar of Go into a folder in two passes over the archive. The first pass checks
 * every entry and writes nothing, so a bad entry near the end is found before the disk is touched.
 * The second unpacks into a scratch folder beside the destination, and only when that has
 * succeeded is the old folder removed and the new one renamed into place. Both passes take entries
 * from GoArchiveReader and put each through checked_entry_path.
 */
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/fs/files.h"
#include "player/toolchain/toolchain_steps.h"

namespace hv::player {

namespace fs = std::filesystem;

namespace {

// One pass over the archive with its reader freed at the end.
class GoArchiveReader {
 public:
  GoArchiveReader() : archive_(archive_read_new()) {
    archive_read_support_filter_gzip(archive_);
    archive_read_support_format_tar(archive_);
  }
  GoArchiveReader(const GoArchiveReader&) = delete;
  GoArchiveReader& operator=(const GoArchiveReader&) = delete;
  ~GoArchiveReader() { archive_read_free(archive_); }

  Status open(const fs::path& path) {
    // Reads the file in blocks of 1 MiB.
    if (archive_read_open_filename(archive_, path.c_str(), std::size_t{1} << 20) != ARCHIVE_OK) return error();
    return {};
  }
  // The next entry, none at the end.
  Result<archive_entry*> next() {
    // The entry belongs to the reader and is reused, so it is valid only until the following
    // next() call.
    archive_entry* entry = nullptr;
    int rc = archive_read_next_header(archive_, &entry);
    if (rc == ARCHIVE_EOF) return nullptr;
    // After a warning the entry is still usable; anything worse ends the pass.
    if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) return std::unexpected(error().error());
    return entry;
  }
  Status skip() {
    if (archive_read_data_skip(archive_) != ARCHIVE_OK) return error();
    return {};
  }
  Status copy_to(int fd) {
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    la_int64_t written = 0;
    for (;;) {
      int rc = archive_read_data_block(archive_, &block, &size, &offset);
      if (rc == ARCHIVE_EOF) return {};
      if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) return error();
      // A sparse entry leaves holes between its blocks.
      if (offset != written && ::lseek(fd, offset, SEEK_SET) < 0) return fail(system_error_text(errno));
      auto* bytes = static_cast<const char*>(block);
      std::size_t left = size;
      while (left > 0) {
        ssize_t n = ::write(fd, bytes, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail(n < 0 ? system_error_text(errno) : "the file took no bytes");
        bytes += n;
        left -= static_cast<std::size_t>(n);
      }
      written = offset + static_cast<la_int64_t>(size);
    }
  }

 private:
  Status error() {
    const char* text = archive_error_string(archive_);
    return fail(text ? text : "unreadable archive");
  }
  archive* archive_;
};

// The entry's path inside the archive when it may be unpacked: a folder or
// a regular file under the top folder "go", never a link, never absolute,
// never leading out.
Result<fs::path> checked_entry_path(archive_entry* entry) {
  const char* raw = archive_entry_pathname(entry);
  std::string name = raw ? raw : "";
  // A hard link in a tar can carry the type of a regular file, so the link fields are asked as
  // well as the type.
  if (archive_entry_hardlink(entry) || archive_entry_symlink(entry) || archive_entry_filetype(entry) == AE_IFLNK)
    return fail("the archive holds a link: " + name);
  if (archive_entry_filetype(entry) != AE_IFREG && archive_entry_filetype(entry) != AE_IFDIR)
    return fail("the archive holds a special file: " + name);
  fs::path path(name);
  if (name.empty() || path.is_absolute()) return fail("the archive holds an absolute path: " + name);
  fs::path clean;
  // Rebuilds the path from its parts: "./go//bin/" becomes "go/bin". Any ".." is refused, even in
  // "go/a/../b", which would stay inside.
  for (const fs::path& part : path) {
    if (part == "..") return fail("the archive holds a path leading out of its folder: " + name);
    if (part == "." || part.empty()) continue;
    clean /= part;
  }
  // Compares the whole first part, so "gopher/x" is refused.
  if (clean.empty() || *clean.begin() != "go") return fail("the archive holds a path outside its go folder: " + name);
  return clean;
}

Status unpack_checked(const fs::path& archive, const fs::path& into) {
  GoArchiveReader reader;
  if (Status s = reader.open(archive); !s) return s;
  for (;;) {
    auto entry = reader.next();
    if (!entry) return std::unexpected(entry.error());
    if (!*entry) return {};
    auto path = checked_entry_path(*entry);
    if (!path) return std::unexpected(path.error());
    fs::path target = into / *path;
    std::error_code ec;
    if (archive_entry_filetype(*entry) == AE_IFDIR) {
      fs::create_directories(target, ec);
      if (ec) return fail(target.string() + ": " + ec.message());
      continue;
    }
    // A tar may list a file before its folder, or leave the folder out.
    fs::create_directories(target.parent_path(), ec);
    if (ec) return fail(target.parent_path().string() + ": " + ec.message());
    // The entry's permission bits only: no set-user or set-group bits.
    auto mode = static_cast<mode_t>(archive_entry_perm(*entry) & 0777);
    // O_EXCL makes a second entry of the same name fail the unpacking instead of overwriting the
    // first. The process umask still applies to the mode.
    int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return fail(target.string() + ": " + system_error_text(errno));
    Status copied = reader.copy_to(fd);
    ::close(fd);
    if (!copied) return fail(target.string() + ": " + copied.error().message);
  }
}

Status check_every_entry(const fs::path& archive) {
  GoArchiveReader reader;
  if (Status s = reader.open(archive); !s) return s;
  bool any = false;
  for (;;) {
    auto entry = reader.next();
    if (!entry) return std::unexpected(entry.error());
    if (!*entry) break;
    if (auto path = checked_entry_path(*entry); !path) return std::unexpected(path.error());
    any = true;
    // Skipping still reads through the compressed data, so a file cut short fails in this pass.
    if (Status s = reader.skip(); !s) return s;
  }
  if (!any) return fail("the archive is empty");
  return {};
}

}  // namespace

Status unpack_go_archive(const fs::path& archive, const fs::path& go_dir) {
  if (Status s = check_every_entry(archive); !s) return fail("could not unpack Go archive: " + s.error().message);
  // Beside go_dir, so the final rename stays within one file system; the process id keeps two
  // running installers apart.
  fs::path scratch = go_dir.parent_path() / (".go-unpack-" + std::to_string(::getpid()));
  std::error_code ec;
  // Clears what an earlier process with the same id may have left, which O_EXCL would otherwise
  // trip over.
  fs::remove_all(scratch, ec);
  auto drop_scratch = [&] {
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
  };
  if (Status s = unpack_checked(archive, scratch); !s) {
    drop_scratch();
    return fail("could not unpack Go archive: " + s.error().message);
  }
  // symlink_status does not follow links, so a dangling link at go_dir is also found; remove_all
  // then deletes the link and not its target.
  if (fs::exists(fs::symlink_status(go_dir, ec))) {
    fs::remove_all(go_dir, ec);
    if (ec) {
      drop_scratch();
      return fail("clear old Go: " + ec.message());
    }
  }
  // scratch / "go" exists here: the first pass refused an empty archive and any entry outside
  // "go".
  fs::rename(scratch / "go", go_dir, ec);
  // Uses its own error code, so `ec` still holds the rename's result for the test below.
  drop_scratch();
  if (ec) return fail("could not unpack Go archive: " + ec.message());
  return {};
}

}  // namespace hv::player

#pragma once
// The one way the program replaces a file: the new bytes go to a temporary
// file beside the target, which is flushed to the disk and renamed over
// it, so a reader sees the old file or the new one, never a part. The
// temporary is always made new: whatever stands at its name that is not a
// folder (one a crash left, or a link someone planted there) is removed
// without being followed, and the file is created exclusively, never
// through a link, so no write ever lands in a file outside.

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/core/result.h"

namespace hv {

struct AtomicOptions {
  unsigned mode = 0644;  // of the new file
  // The new file takes the permissions of a regular file it replaces (a
  // 0600 file stays private). Off for files that must have `mode` alone.
  bool keep_mode = true;
  bool make_folders = true;  // missing parent folders are made
  std::string suffix = ".tmp";  // of the temporary's name
  std::string prefix;           // before it ("." keeps it out of listings)
};

class AtomicFile {
 public:
  // Starts replacing `path` through "<prefix><name><suffix>" beside it.
  static Result<AtomicFile> create(const std::filesystem::path& path, const AtomicOptions& options = {});
  // Starts replacing `name` in the opened folder `dir_fd` (which the file
  // keeps its own handle of).
  static Result<AtomicFile> create_in(int dir_fd, const std::string& name, const AtomicOptions& options = {});

  AtomicFile(AtomicFile&& other) noexcept;
  AtomicFile& operator=(AtomicFile&& other) noexcept;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  // A temporary that was not committed is removed.
  ~AtomicFile();

  Status write(std::string_view bytes);
  // Flushes the bytes to the disk and renames the temporary over the
  // target. On failure the target is left as it was and the temporary goes.
  Status commit();
  // The same, but the temporary takes the target's name only while nothing
  // stands there: an existing file is never replaced, and the failure
  // reads as the system's "File exists" text.
  Status commit_new();
  // Removes the temporary; the target stays as it was.
  void discard();

  const std::string& temporary_name() const { return temporary_; }

 private:
  AtomicFile() = default;
  Status finish(bool keep_existing);

  int dir_ = -1;
  int fd_ = -1;
  std::string name_;
  std::string temporary_;
};

// Makes `path` a new empty file open for writing, as an AtomicFile makes
// its temporary, for a file that its writer renames into place itself (a
// download checked before it takes its name). Answers the descriptor,
// which the caller closes.
Result<int> open_fresh_file(const std::filesystem::path& path, unsigned mode = 0644);

// Writes all of `bytes` through one AtomicFile. Errors are the system's
// text, without the path.
Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes, const AtomicOptions& options);

// Copies the file `from` to `to` through one AtomicFile, so that a copy cut
// short (a full disk) leaves nothing at `to`. The copy has the permission
// bits of `from`, with `add_mode`'s added. Errors name the path they
// concern: "<from>: <reason>" for the reading, "<to>: <reason>" for the writing.
Status copy_file_atomic(const std::filesystem::path& from, const std::filesystem::path& to, unsigned add_mode = 0);

}  // namespace hv

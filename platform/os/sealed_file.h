#pragma once
// Secrets kept on disk: each file is sealed (libsodium secretbox) under a
// 32-byte random key of this user, kept in "sealing.key" in the program's
// folder of the user's config home. The key file is made once, exclusively,
// with mode 0600; a key file that is a link, is readable by others or is
// owned by someone else is refused rather than trusted. Sealed files are
// written atomically with mode 0600 in folders of mode 0700.

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/core/result.h"

namespace hv {

class SealedFolder {
 public:
  // `root` holds sealing.key; it is made (0700) when missing.
  explicit SealedFolder(std::filesystem::path root) : root_(std::move(root)) {}
  // "$XDG_CONFIG_HOME/Halvern Engine".
  static SealedFolder for_user();

  const std::filesystem::path& root() const { return root_; }

  // The secret of a sealed file. A missing file fails with a message that
  // is_not_sealed_yet() recognises; a file that does not open under this
  // user's key fails too, without revealing anything of it.
  Result<std::string> read(const std::filesystem::path& file) const;
  // Seals `secret` into `file` (relative paths are below the root); missing
  // folders are made with mode 0700.
  Status write(const std::filesystem::path& file, std::string_view secret) const;
  // Removes `file`; a file that is not there counts as removed.
  Status remove(const std::filesystem::path& file) const;

  // Seals `secret` into bytes kept in memory, bound to `context`: bytes
  // sealed under another context, or under another user's key, do not open.
  // An empty context seals as write() does.
  Result<std::string> seal(std::string_view secret, std::string_view context) const;
  Result<std::string> open(std::string_view sealed, std::string_view context) const;

 private:
  std::filesystem::path resolve(const std::filesystem::path& file) const;
  std::filesystem::path root_;
};

bool is_not_sealed_yet(const Error& error);

// Makes `dir` and its missing ancestors, each new one with mode 0700.
Status make_private_folders(const std::filesystem::path& dir);
// Writes `bytes` to a temporary file of mode 0600 beside `path` and renames
// it over `path`, so no reader meets half a file; the folder must exist.
Status write_private_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace hv

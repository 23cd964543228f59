#pragma once
// Files a model references beside itself. Every reference is checked before
// any file is opened; a file that passed is then opened once, below the
// model's folder one name at a time without following a link, and only if it
// is still the very file that was checked. All reads of it come from that
// one handle.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "asset/load/import_error.h"

namespace hv::asset {

// Replaces each '%' followed by two hexadecimal digits (either case) with
// the byte they give; any other '%' stays, and so does '+'. The bytes are
// then read as UTF-8, each invalid sequence becoming U+FFFD.
std::string percent_decode(std::string_view text);

// "data:" at the start, in any letter case.
bool has_data_prefix(std::string_view uri);

// A file that passed the reference check, and its identity at that time.
struct CheckedFile {
  std::filesystem::path path;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

// `full_path` must be a file of its own (not a link), reached from `base_dir`
// through real folders (no link on the way), lie inside `base_dir` once both
// are made canonical, and be at most kMaxModelFileBytes long. Errors:
// Outside with the URI, TooLarge.
ImportResult<CheckedFile> check_inside_folder(const std::filesystem::path& base_dir,
                                              const std::filesystem::path& full_path, std::string_view uri);

class ModelFolder {
 public:
  explicit ModelFolder(std::optional<std::filesystem::path> base_dir);
  ~ModelFolder();
  ModelFolder(const ModelFolder&) = delete;
  ModelFolder& operator=(const ModelFolder&) = delete;

  const std::optional<std::filesystem::path>& base_dir() const { return base_dir_; }

  // The reference check of one external (not data:) URI. Opens nothing.
  ImportResult<void> check(std::string_view uri);

  // Reads a checked reference: its first `max_bytes` bytes, or all of it.
  // Errors: the system's text as a Gltf error (the file cannot be opened or
  // is no longer the file that was checked), TooLarge.
  ImportResult<std::string> read(std::string_view uri, std::uint64_t max_bytes = UINT64_MAX);

 private:
  struct Entry {
    CheckedFile file;
    int fd = -1;
    std::string open_error;  // set when opening failed; opening is tried once
  };
  Entry* open(std::string_view uri);

  std::optional<std::filesystem::path> base_dir_;
  int base_fd_ = -1;
  std::map<std::string, Entry, std::less<>> entries_;  // by decoded URI
};

}  // namespace hv::asset

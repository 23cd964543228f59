#pragma once
// Whole-file reads and atomic writes.

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/core/result.h"

namespace hv {

namespace fs = std::filesystem;

// Reads a whole file, or its first `max_bytes` bytes. The error is the
// system's text ("No such file or directory"), without the path; callers add
// the context they know. Only regular files are read: a folder or a pipe
// left in a project is an error, never a wait.
Result<std::string> read_file(const fs::path& path, std::size_t max_bytes = static_cast<std::size_t>(-1));

// As read_file, but a link at the path's last step is refused ("is a link,
// which is not followed") instead of read through.
Result<std::string> read_file_no_link(const fs::path& path, std::size_t max_bytes = static_cast<std::size_t>(-1));

// True when reading failed because the file does not exist.
bool is_not_found(const Error& error);

// Writes `bytes` to `<path>.tmp` beside the target, flushes it and renames it
// over `path`, so a reader sees the old file or the new one, never a part;
// the temporary is made new, never through a link (platform/fs/atomic_file.h).
// Missing parent folders are created. On failure the old file is left whole.
Status write_file_atomic(const fs::path& path, std::string_view bytes);

// The system's text for an errno value.
std::string system_error_text(int err);

}  // namespace hv

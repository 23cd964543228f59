/*
 * Resolves the file URIs of a model against its folder and reads those files. A URI is
 * percent-decoded, and ModelFolder::check records the file's device and inode under the decoded
 * name. ModelFolder::read then looks that entry up, and the first read opens it by walking down
 * from a handle on the folder and comparing the identity again. The handle or the failure stays in
 * the entry for later reads, so check has to succeed before read can return anything.
 */
#include "platform/text/ascii_case.h"
#include "asset/load/references.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/fs/files.h"
#include "platform/text/utf8.h"

namespace hv::asset {

namespace fs = std::filesystem;

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Pieces between '/' and '\'.
std::vector<std::string_view> split_pieces(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  // Runs one step past the end so that the last piece is emitted too. Empty pieces are kept:
  // "a//b" gives "a", "" and "b".
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '/' || text[i] == '\\') {
      out.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

// The names to open one after another below the folder: pieces between
// '/', without empty ones and ".". A backslash is part of a name here.
std::vector<std::string> open_steps(std::string_view decoded) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= decoded.size(); ++i) {
    if (i == decoded.size() || decoded[i] == '/') {
      std::string_view piece = decoded.substr(start, i - start);
      if (!piece.empty() && piece != ".") out.emplace_back(piece);
      start = i + 1;
    }
  }
  return out;
}

// realpath resolves every link and needs an existing path, so a missing file or folder gives
// nullopt.
std::optional<fs::path> canonical_of(const fs::path& p) {
  char buf[PATH_MAX];
  if (::realpath(p.c_str(), buf) == nullptr) return std::nullopt;
  return fs::path(buf);
}

// Compares whole path components, not characters, so "/models2/a" does not count as being inside
// "/models".
bool begins_with(const fs::path& full, const fs::path& base) {
  auto f = full.begin();
  for (auto b = base.begin(); b != base.end(); ++b, ++f) {
    if (b->empty()) continue;  // a trailing separator
    if (f == full.end() || *f != *b) return false;
  }
  return true;
}

}  // namespace

std::string percent_decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must be present, so a trailing "%4" is copied as it stands. Decoding is done
    // once: "%252e" becomes "%2e", not ".".
    if (text[i] == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 && hex_digit(text[i + 2]) >= 0) {
      bytes.push_back(static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2])));
      i += 2;
    } else {
      bytes.push_back(text[i]);
    }
  }
  return lossy_utf8(bytes);
}

bool has_data_prefix(std::string_view uri) {
  return ascii_istarts_with(uri, "data:");
}

ImportResult<CheckedFile> check_inside_folder(const fs::path& base_dir, const fs::path& full_path,
                                              std::string_view uri) {
  struct stat own {};
  // lstat looks at the name itself rather than a link's target. The size, device and inode used at
  // the end come from this same call.
  if (::lstat(full_path.c_str(), &own) != 0 || S_ISLNK(own.st_mode)) return std::unexpected(ImportError::outside(uri));
  // A link anywhere between the folder and the file could be swapped to lead
  // elsewhere after the check; every step must be a real folder.
  const fs::path relative = full_path.lexically_relative(base_dir);
  fs::path step = base_dir;
  for (auto it = relative.begin(); it != relative.end(); ++it) {
    // The last component is the file, already examined above. For "tex/a.png" only the folder
    // "tex" is looked at here.
    if (std::next(it) == relative.end()) break;
    step /= *it;
    struct stat st {};
    if (::lstat(step.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return std::unexpected(ImportError::outside(uri));
  }
  // Both sides are resolved because the path to the base folder may itself run through links;
  // comparing a resolved path with an unresolved one would then fail for a valid file.
  const std::optional<fs::path> base = canonical_of(base_dir);
  const std::optional<fs::path> full = canonical_of(full_path);
  if (!base || !full || !begins_with(*full, *base)) return std::unexpected(ImportError::outside(uri));
  if (static_cast<std::uint64_t>(own.st_size) > kMaxModelFileBytes) return std::unexpected(ImportError::too_large());
  return CheckedFile{full_path, static_cast<std::uint64_t>(own.st_dev), static_cast<std::uint64_t>(own.st_ino)};
}

ModelFolder::ModelFolder(std::optional<fs::path> base_dir) : base_dir_(std::move(base_dir)) {}

ModelFolder::~ModelFolder() {
  for (auto& [uri, entry] : entries_) {
    if (entry.fd >= 0) ::close(entry.fd);
  }
  if (base_fd_ >= 0) ::close(base_fd_);
}

ImportResult<void> ModelFolder::check(std::string_view uri) {
  const std::string decoded = percent_decode(uri);
  // These tests see the decoded text, so "%2Fetc" is refused like "/etc". A colon anywhere is
  // refused, which covers schemes such as "http:" and drive letters.
  if (decoded.empty() || decoded.find(':') != std::string::npos || decoded[0] == '/' || decoded[0] == '\\') {
    return std::unexpected(ImportError::outside(uri));
  }
  for (std::string_view piece : split_pieces(decoded)) {
    // Backslashes separate pieces here, so "a\..\b" is refused even though open_steps would take
    // it as one name.
    if (piece == "..") return std::unexpected(ImportError::outside(uri));
  }
  if (!base_dir_) return std::unexpected(ImportError::no_base_dir(uri));
  const fs::path full = *base_dir_ / decoded;
  // No file name holds a zero byte; the system would cut the name there.
  struct stat st {};
  // stat follows links, so a link to a regular file gets past this line and is then refused as
  // Outside by check_inside_folder.
  if (decoded.find('\0') != std::string::npos || ::stat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return std::unexpected(ImportError::missing_file(uri, full.string()));
  }
  ImportResult<CheckedFile> checked = check_inside_folder(*base_dir_, full, uri);
  if (!checked) return std::unexpected(checked.error());
  // The key is the decoded name, so "a%20b.bin" and "a b.bin" share one entry.
  entries_.insert_or_assign(decoded, Entry{std::move(*checked), -1, {}});
  return {};
}

// Null means the URI has no entry from check. Every other failure is returned as an entry with fd
// -1 and open_error set. Since an entry exists only after check found a base folder, base_dir_ can
// be dereferenced below.
ModelFolder::Entry* ModelFolder::open(std::string_view uri) {
  auto it = entries_.find(percent_decode(uri));
  if (it == entries_.end()) return nullptr;
  Entry& e = it->second;
  if (e.fd >= 0 || !e.open_error.empty()) return &e;
  // The folder handle is opened on first use and shared by all entries. If that fails, only this
  // entry keeps the error, and another entry will try again.
  if (base_fd_ < 0) {
    base_fd_ = ::open(base_dir_->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (base_fd_ < 0) {
      e.open_error = system_error_text(errno);
      return &e;
    }
  }
  const std::vector<std::string> steps = open_steps(it->first);
  // For "tex/a.png" the walk opens "tex" from the folder handle, then "a.png" from "tex", and
  // closes "tex". The shared folder handle is never closed here.
  int dir = base_fd_;
  int fd = -1;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const bool last = i + 1 == steps.size();
    // Non-blocking, so that a FIFO put in the file's place cannot stall us.
    const int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | (last ? O_NONBLOCK : O_DIRECTORY);
    fd = ::openat(dir, steps[i].c_str(), flags);
    // Saved before close, which may overwrite errno.
    const int err = errno;
    if (dir != base_fd_) ::close(dir);
    if (fd < 0) {
      e.open_error = system_error_text(err);
      return &e;
    }
    if (!last) dir = fd;
  }
  struct stat st {};
  // The device and inode must match those from check; a different file put under the same name
  // since then is rejected.
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<std::uint64_t>(st.st_dev) != e.file.device || static_cast<std::uint64_t>(st.st_ino) != e.file.inode) {
    if (fd >= 0) ::close(fd);
    e.open_error = "the file changed after it was checked";
    return &e;
  }
  e.fd = fd;
  return &e;
}

ImportResult<std::string> ModelFolder::read(std::string_view uri, std::uint64_t max_bytes) {
  Entry* e = open(uri);
  if (!e) return std::unexpected(ImportError::gltf("the file was not checked"));
  if (e->fd < 0) return std::unexpected(ImportError::gltf(e->open_error));
  struct stat st {};
  if (::fstat(e->fd, &st) != 0) return std::unexpected(ImportError::gltf(system_error_text(errno)));
  const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
  // Only a request for the whole file fails on size. A request with a limit is shortened to that
  // limit instead.
  if (max_bytes == UINT64_MAX && size > kMaxModelFileBytes) return std::unexpected(ImportError::too_large());
  // A file that grows while it is read stops at the limit all the same.
  const std::uint64_t want = std::min({size, max_bytes, kMaxModelFileBytes});
  std::string out;
  out.resize(static_cast<std::size_t>(want));
  std::size_t got = 0;
  while (got < out.size()) {
    // pread takes its own offset and leaves the handle's position alone, so repeated reads of one
    // entry each start at byte 0.
    const ssize_t n = ::pread(e->fd, out.data() + got, out.size() - got, static_cast<off_t>(got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(ImportError::gltf(system_error_text(errno)));
    }
    // The file became shorter after fstat; the result is cut to the bytes actually read.
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  out.resize(got);
  return out;
}

}  // namespace hv::asset

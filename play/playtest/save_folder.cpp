#include "play/playtest/save_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <string>
#include <system_error>

#include "platform/fs/files.h"

namespace hv::play {

namespace {

// Taken once per folder name tried, by every run of this process.
std::atomic<std::uint32_t> g_folder_counter{0};

// Names taken by others are skipped; this many in a row means something is
// wrong with the folder, not bad luck.
constexpr int kNameAttempts = 1000;
// The test name's share of the folder name, so the whole stays a valid name.
constexpr std::size_t kNameBytes = 200;
// Save folders are shallow; deeper ones are left rather than risk the stack.
constexpr int kDepthLimit = 64;

// Removes `name` in the folder `parent_fd`: a folder with everything in it,
// anything else (links included) by its own entry.
void remove_entry(int parent_fd, const char* name, int depth) {
  const int fd = ::openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOTDIR || errno == ELOOP) ::unlinkat(parent_fd, name, 0);
    return;
  }
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return;
  }
  while (dirent* entry = ::readdir(dir)) {
    const std::string_view n = entry->d_name;
    if (n == "." || n == "..") continue;
    if (entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN) {
      if (depth < kDepthLimit) remove_entry(::dirfd(dir), entry->d_name, depth + 1);
    } else {
      ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
  }
  ::closedir(dir);
  ::unlinkat(parent_fd, name, AT_REMOVEDIR);
}

}  // namespace

Result<PlaytestSaveFolder> PlaytestSaveFolder::create(std::string_view test_name, const std::filesystem::path& parent) {
  std::filesystem::path base = parent;
  if (base.empty()) {
    std::error_code ec;
    base = std::filesystem::temp_directory_path(ec);
    if (ec) return fail("no temporary folder for the test's saves: " + ec.message());
  }
  const std::string name(test_name.substr(0, kNameBytes));
  const std::string prefix = "halvern-playtest-" + std::to_string(::getpid()) + "-";
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::uint32_t n = g_folder_counter.fetch_add(1, std::memory_order_relaxed);
    std::filesystem::path path = base / (prefix + std::to_string(n) + "-" + name);
    if (::mkdir(path.c_str(), 0700) == 0) return PlaytestSaveFolder(std::move(path));
    if (errno != EEXIST) return fail("could not make the test's save folder " + path.string() + ": " + system_error_text(errno));
  }
  return fail("could not make the test's save folder in " + base.string() + ": every name tried was taken");
}

PlaytestSaveFolder::PlaytestSaveFolder(PlaytestSaveFolder&& other) noexcept : path_(std::move(other.path_)) {
  other.path_.clear();
}

PlaytestSaveFolder& PlaytestSaveFolder::operator=(PlaytestSaveFolder&& other) noexcept {
  if (this != &other) {
    remove();
    path_ = std::move(other.path_);
    other.path_.clear();
  }
  return *this;
}

void PlaytestSaveFolder::remove() {
  if (path_.empty()) return;
  const std::filesystem::path path = std::move(path_);
  path_.clear();
  const std::string parent = path.has_parent_path() ? path.parent_path().string() : std::string(".");
  const int parent_fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent_fd < 0) return;
  remove_entry(parent_fd, path.filename().c_str(), 0);
  ::close(parent_fd);
}

}  // namespace hv::play

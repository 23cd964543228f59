#include "editor/collab/sync_paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/fs/inside.h"
#include "platform/text/ascii_case.h"
#include "platform/text/quote.h"
#include "platform/text/utf8.h"
#include "platform/text/white_space.h"
#include "platform/threads/pool.h"

namespace hv::editor {

namespace {

constexpr std::array<std::string_view, 27> kCarriedTypes = {
    "luau", "sum", "rhai", "json", "md",  "txt", "toml", "wgsl", "gltf", "ron", "rs",  "go",  "mod", "csv",
    "png",  "jpg", "jpeg", "glb",  "bin", "glbpack", "wav", "ogg", "mp3", "flac", "exr", "ttf", "otf"};
constexpr std::array<std::string_view, 5> kSkippedFolders = {"dist", "saves", "target", "screenshots",
                                                             "node_modules"};
constexpr std::size_t kLongestType = 15;

bool forbidden_in_name(char32_t c) {
  if (c < 0x20 || (c >= 0x7f && c <= 0x9f)) return true;
  switch (c) {
    case '"': case '*': case ':': case '<': case '>': case '?': case '\\': case '|': return true;
    default: return false;
  }
}

bool has_forbidden_character(std::string_view name) {
  for (std::size_t i = 0; i < name.size();) {
    char32_t c = 0;
    std::size_t n = decode_utf8(name, i, c);
    if (n == 0) {
      // Bytes that are not UTF-8 cannot name a file everywhere.
      return true;
    }
    if (forbidden_in_name(c)) return true;
    i += n;
  }
  return false;
}

std::string refusal(std::string_view path, std::string_view reason) {
  std::string out = quote(path);
  out += ' ';
  out += reason;
  return out;
}

// Drops Unicode white space from the end of `text`.
std::string_view trim_end_white_space(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    char32_t c = 0;
    if (decode_utf8(text, start, c) != end - start || !is_white_space(c)) break;
    end = start;
  }
  return text.substr(0, end);
}

}  // namespace

bool is_skipped_sync_folder(std::string_view name) {
  for (std::string_view f : kSkippedFolders)
    if (ascii_iequals(name, f)) return true;
  return false;
}

bool is_device_name(std::string_view component) {
  return is_windows_device_stem(trim_end_white_space(component.substr(0, component.find('.'))), false);
}

namespace {

// The reason one component of a sync path is refused, or nothing.
const char* component_refusal(std::string_view c, bool is_last) {
  if (c.empty() || c.front() == '.') return "is not a plain project path";
  if (has_forbidden_character(c)) return "has a character Windows does not allow in a name";
  if (c.front() == ' ' || c.back() == '.' || c.back() == ' ') {
    return "has a name that starts with a space or ends with a dot or space";
  }
  if (is_device_name(c)) return "uses a name Windows keeps for devices";
  if (!is_last && is_skipped_sync_folder(c)) return "is in a folder sync skips";
  if (!is_last) return nullptr;
  const std::size_t dot = c.rfind('.');
  const std::string_view type = dot == std::string_view::npos ? std::string_view() : c.substr(dot + 1);
  if (!type.empty() && type.size() <= kLongestType) {
    for (std::string_view t : kCarriedTypes)
      if (ascii_iequals(type, t)) return nullptr;
  }
  return "is not a file type sync carries";
}

}  // namespace

std::optional<std::string> check_sync_path(std::string_view path) {
  if (path.empty() || path.size() > kSyncPathBytes) return refusal(path, "is empty or longer than 240 bytes");
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = path.find('/', start);
    const bool is_last = slash == std::string_view::npos;
    const std::string_view c = path.substr(start, is_last ? std::string_view::npos : slash - start);
    if (const char* why = component_refusal(c, is_last)) return refusal(path, why);
    if (is_last) return std::nullopt;
    start = slash + 1;
  }
}

namespace {

// The walk spreads over the background pool's threads, one folder a task:
// each looks at a file with a system call of its own, and a walk of
// thousands of files is mostly such calls. The calling thread walks too,
// so a pool busy with other work only makes the walk slower, never stuck;
// a helper that starts after the walk ended does nothing. What the folders
// give is put in path order at the end.
class Walk {
 public:
  explicit Walk(int root) { queue_.push_back({root, "", 0}); }

  static std::map<std::string, FileStamp> collect(int root) {
    auto walk = std::make_shared<Walk>(root);
    if (WorkerPool* pool = background_pool()) {
      pool->spawn_each(static_cast<std::size_t>(pool->threads()), [walk](std::size_t) { walk->serve(); });
    }
    walk->serve();
    std::unique_lock lock(walk->mutex_);
    // Helpers still at work finish their folders; none begins another.
    walk->idle_.wait(lock, [&] { return walk->queue_.empty() && walk->busy_ == 0 && walk->serving_ == 0; });
    walk->done_ = true;
    std::map<std::string, FileStamp> files;
    for (auto& part : walk->found_)
      for (auto& [path, stamp] : part) files.emplace(std::move(path), stamp);
    return files;
  }

 private:
  struct Folder {
    int fd;
    std::string prefix;
    int depth;
  };

  void serve() {
    std::vector<std::pair<std::string, FileStamp>> mine;
    std::unique_lock lock(mutex_);
    if (done_) return;
    ++serving_;
    for (;;) {
      idle_.wait(lock, [&] { return !queue_.empty() || busy_ == 0; });
      if (queue_.empty()) break;
      Folder folder = std::move(queue_.back());
      queue_.pop_back();
      ++busy_;
      lock.unlock();
      read_folder(folder, mine);
      lock.lock();
      --busy_;
      idle_.notify_all();
    }
    found_.push_back(std::move(mine));
    --serving_;
    idle_.notify_all();
  }

  void read_folder(const Folder& folder, std::vector<std::pair<std::string, FileStamp>>& out) {
    DIR* dir = ::fdopendir(folder.fd);
    if (!dir) {
      ::close(folder.fd);
      return;
    }
    const int fd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
      if (count_.load() >= kSyncFileLimit) break;
      const std::string_view name = entry->d_name;
      if (name.empty() || name.front() == '.') continue;
      struct stat st{};
      unsigned char type = entry->d_type;
      bool looked = false;
      if (type == DT_UNKNOWN || type == DT_REG) {
        if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_LNK;
        looked = true;
      }
      if (type == DT_DIR) {
        if (folder.depth >= kSyncFolderDepth || is_skipped_sync_folder(name)) continue;
        // A folder no sync path may pass through holds nothing to carry.
        const std::string part = lossy_utf8(name);
        if (component_refusal(part, false)) continue;
        const int child = ::openat(fd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0) continue;
        std::lock_guard lock(mutex_);
        queue_.push_back({child, folder.prefix + part + "/", folder.depth + 1});
        idle_.notify_one();
      } else if (type == DT_REG && looked) {
        // The folders on the way passed already: the name and the length
        // are what is left of check_sync_path.
        const std::string file = lossy_utf8(name);
        if (folder.prefix.size() + file.size() > kSyncPathBytes || component_refusal(file, true)) continue;
        // At most the limit in all, whichever folders come first.
        if (count_.fetch_add(1) >= kSyncFileLimit) break;
        FileStamp stamp;
        stamp.modified_ns = std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec;
        stamp.size = static_cast<std::uint64_t>(st.st_size);
        out.emplace_back(folder.prefix + file, stamp);
      }
    }
    ::closedir(dir);
  }

  std::mutex mutex_;
  std::condition_variable idle_;
  std::vector<Folder> queue_;
  std::size_t busy_ = 0;
  std::size_t serving_ = 0;  // threads inside serve()
  bool done_ = false;
  std::atomic<std::size_t> count_{0};
  std::vector<std::vector<std::pair<std::string, FileStamp>>> found_;
};

}  // namespace

std::map<std::string, FileStamp> collect_sync_files(const std::filesystem::path& project) {
  const int root = ::open(project.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root < 0) return {};
  return Walk::collect(root);
}

}  // namespace hv::editor

#include "editor/collab/sync_paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>

#include "platform/fs/inside.h"
#include "platform/text/ascii_case.h"
#include "platform/text/quote.h"
#include "platform/text/utf8.h"
#include "platform/text/white_space.h"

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

std::optional<std::string> check_sync_path(std::string_view path) {
  if (path.empty() || path.size() > kSyncPathBytes) return refusal(path, "is empty or longer than 240 bytes");
  std::size_t start = 0;
  std::string_view last;
  for (;;) {
    const std::size_t slash = path.find('/', start);
    const bool is_last = slash == std::string_view::npos;
    const std::string_view c = path.substr(start, is_last ? std::string_view::npos : slash - start);
    if (c.empty() || c.front() == '.') return refusal(path, "is not a plain project path");
    if (has_forbidden_character(c)) return refusal(path, "has a character Windows does not allow in a name");
    if (c.front() == ' ' || c.back() == '.' || c.back() == ' ') {
      return refusal(path, "has a name that starts with a space or ends with a dot or space");
    }
    if (is_device_name(c)) return refusal(path, "uses a name Windows keeps for devices");
    if (!is_last && is_skipped_sync_folder(c)) return refusal(path, "is in a folder sync skips");
    if (is_last) {
      last = c;
      break;
    }
    start = slash + 1;
  }
  const std::size_t dot = last.rfind('.');
  const std::string_view type = dot == std::string_view::npos ? std::string_view() : last.substr(dot + 1);
  bool carried = false;
  if (!type.empty() && type.size() <= kLongestType) {
    for (std::string_view t : kCarriedTypes) carried = carried || ascii_iequals(type, t);
  }
  if (!carried) return refusal(path, "is not a file type sync carries");
  return std::nullopt;
}

namespace {

struct Walk {
  std::map<std::string, FileStamp> files;
  bool full = false;
};

void walk_folder(int dir_fd, const std::string& prefix, int depth, Walk& walk) {
  DIR* dir = ::fdopendir(dir_fd);
  if (!dir) {
    ::close(dir_fd);
    return;
  }
  while (const dirent* entry = ::readdir(dir)) {
    if (walk.files.size() >= kSyncFileLimit) {
      walk.full = true;
      break;
    }
    const std::string_view name = entry->d_name;
    if (name.empty() || name.front() == '.') continue;
    struct stat st{};
    if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (depth >= kSyncFolderDepth || is_skipped_sync_folder(name)) continue;
      const int child = ::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child < 0) continue;
      walk_folder(child, prefix + lossy_utf8(name) + "/", depth + 1, walk);
      if (walk.full) break;
    } else if (S_ISREG(st.st_mode)) {
      std::string path = prefix + lossy_utf8(name);
      if (check_sync_path(path)) continue;
      FileStamp stamp;
      stamp.modified_ns = std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec;
      stamp.size = static_cast<std::uint64_t>(st.st_size);
      walk.files.emplace(std::move(path), stamp);
    }
  }
  ::closedir(dir);
}

}  // namespace

std::map<std::string, FileStamp> collect_sync_files(const std::filesystem::path& project) {
  Walk walk;
  const int root = ::open(project.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root >= 0) walk_folder(root, "", 0, walk);
  return std::move(walk.files);
}

}  // namespace hv::editor

#include "platform/text/ascii_case.h"
#include "play/files/project_text_files.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>

#include "json/files/text_file.h"
#include "platform/fs/files.h"
#include "platform/fs/inside.h"
#include "platform/fs/project_file.h"

namespace hv::play {
namespace {

constexpr std::array<std::string_view, 11> kTextKinds = {"luau", "json", "md",  "txt", "toml", "wgsl",
                                                         "gltf", "ron",  "rs",  "go",  "mod"};
constexpr std::array<std::string_view, 10> kAssetKinds = {"png", "jpg",  "jpeg", "glb", "wav",
                                                          "ogg", "mp3",  "flac", "exr", "ttf"};

// Unicode white space beyond ASCII, as UTF-8.
constexpr std::array<std::string_view, 18> kWideSpaces = {
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
    "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE3\x80\x80"};
// U+205F, kept apart so the table above stays in code point order up to it.
constexpr std::string_view kMediumSpace = "\xE2\x81\x9F";

bool ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The length of the white space at the front (or back) of `s`, 0 for none.
std::size_t space_at(std::string_view s, bool front) {
  if (s.empty()) return 0;
  if (ascii_space(front ? s.front() : s.back())) return 1;
  auto fits = [&](std::string_view w) { return front ? s.starts_with(w) : s.ends_with(w); };
  for (std::string_view w : kWideSpaces)
    if (fits(w)) return w.size();
  return fits(kMediumSpace) ? kMediumSpace.size() : 0;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  while (std::size_t n = space_at(text, true)) text.remove_prefix(n);
  while (std::size_t n = space_at(text, false)) text.remove_suffix(n);
  return text;
}

std::string path_to_slash_text(std::string_view path) {
  std::string out(trim_white_space(path));
  for (char& c : out)
    if (c == '\\') c = '/';
  std::size_t skip = 0;
  while (out.compare(skip, 2, "./") == 0) skip += 2;
  return out.substr(skip);
}

namespace {

// The name's extension in lower case; "" when the name has no dot after its
// first character or the extension is longer than 15 bytes.
std::string extension_of(std::string_view path) {
  std::size_t slash = path.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return {};
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || name.size() - dot - 1 > 15) return {};
  return ascii_lower(name.substr(dot + 1));
}

template <std::size_t N>
bool has_kind(const std::array<std::string_view, N>& kinds, std::string_view path) {
  const std::string ext = extension_of(path);
  if (ext.empty()) return false;
  for (std::string_view kind : kinds)
    if (ext == kind) return true;
  return false;
}

template <std::size_t N>
std::string joined_kinds(const std::array<std::string_view, N>& kinds) {
  std::string list;
  for (std::string_view kind : kinds) list += (list.empty() ? "" : ", ") + std::string(kind);
  return list;
}

}  // namespace

bool is_text_file_path(std::string_view path) { return has_kind(kTextKinds, path); }
bool is_asset_file_path(std::string_view path) { return has_kind(kAssetKinds, path); }
std::string text_kinds_list() { return joined_kinds(kTextKinds); }
std::string asset_kinds_list() { return joined_kinds(kAssetKinds); }

Result<std::pair<std::string, std::filesystem::path>> resolve_text_file_path(const std::filesystem::path& folder,
                                                                             std::string_view path) {
  std::string slash = path_to_slash_text(path);
  auto full = project_path(folder, slash);
  if (!full) return std::unexpected(full.error());
  if (!is_text_file_path(slash)) return fail(slash + ": only " + text_kinds_list() + " files can be edited");
  return std::pair{std::move(slash), std::move(*full)};
}

std::uint64_t modified_millis(const struct stat& st) {
  if (st.st_mtim.tv_sec < 0) return 0;
  return static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000 +
         static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 1'000'000;
}

Result<json::Value> read_project_file_reply(const std::filesystem::path& folder, std::string_view path) {
  auto resolved = resolve_text_file_path(folder, path);
  if (!resolved) return std::unexpected(resolved.error());
  const std::string& slash = resolved->first;
  // Opened by the walk that checks the path again as it goes: a folder
  // swapped for a link after the check above is refused, never followed.
  Result<ProjectFile> file = open_project_file(folder, slash, ProjectLinks::none);
  if (!file) return fail(slash + ": " + file.error().message);
  struct stat st {};
  if (::fstat(file->fd(), &st) != 0) return fail(slash + ": " + system_error_text(errno));
  if (static_cast<std::uintmax_t>(st.st_size) > kTextFileLimit) return fail(slash + ": larger than 2 MB");
  Result<std::string> text = file->read(kTextFileLimit + 1);
  if (!text) return fail(slash + ": could not read the file (the file must be UTF-8 text)");
  // A file that grew after its size was read is still held to the limit.
  if (text->size() > kTextFileLimit) return fail(slash + ": larger than 2 MB");
  if (!json::is_utf8(*text)) return fail(slash + ": stream did not contain valid UTF-8 (the file must be UTF-8 text)");

  json::Value reply = json::Value::ordered_object();
  const auto size = static_cast<std::uint64_t>(text->size());
  reply.set("path", slash);
  reply.set("text", std::move(*text));
  reply.set("size", size);
  reply.set("modified", modified_millis(st));
  return reply;
}

}  // namespace hv::play

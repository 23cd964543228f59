#include "play/files/project_text_files.h"

#include <array>
#include <chrono>
#include <fstream>
#include <iterator>
#include <system_error>

#include "json/files/text_file.h"
#include "play/project_files/project_path.h"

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

std::string system_text(const std::error_code& ec) { return ec.message(); }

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
  std::string ext(name.substr(dot + 1));
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext;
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

Result<json::Value> read_project_file_reply(const std::filesystem::path& folder, std::string_view path) {
  auto resolved = resolve_text_file_path(folder, path);
  if (!resolved) return std::unexpected(resolved.error());
  auto& [slash, full] = *resolved;
  std::error_code ec;
  auto status = std::filesystem::status(full, ec);
  if (!ec && !std::filesystem::is_regular_file(status))
    ec = std::make_error_code(std::filesystem::is_directory(status) ? std::errc::is_a_directory
                                                                   : std::errc::no_such_file_or_directory);
  std::uintmax_t size = ec ? 0 : std::filesystem::file_size(full, ec);
  auto written = ec ? std::filesystem::file_time_type{} : std::filesystem::last_write_time(full, ec);
  if (ec) return fail(slash + ": " + system_text(ec));
  if (size > kTextFileLimit) return fail(slash + ": larger than 2 MB");

  std::ifstream in(full, std::ios::binary);
  std::string text;
  if (in) text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (!in && !in.eof()) return fail(slash + ": could not read the file (the file must be UTF-8 text)");
  if (!json::is_utf8(text)) return fail(slash + ": stream did not contain valid UTF-8 (the file must be UTF-8 text)");

  // The file clock's own epoch is not 1970: convert through the system clock.
  auto since_epoch = std::chrono::file_clock::to_sys(written).time_since_epoch();
  auto ms = std::chrono::floor<std::chrono::milliseconds>(since_epoch).count();
  json::Value reply = json::Value::ordered_object();
  reply.set("path", slash);
  reply.set("text", text);
  reply.set("size", static_cast<std::uint64_t>(size));
  reply.set("modified", ms < 0 ? std::uint64_t{0} : static_cast<std::uint64_t>(ms));
  return reply;
}

}  // namespace hv::play

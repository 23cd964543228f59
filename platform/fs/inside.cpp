#include "platform/fs/inside.h"

#include <string>

#include "platform/fs/file_io.h"

namespace hv {

namespace fs = std::filesystem;

namespace fs_io {

std::string quoted(std::string_view s) {
  std::string out = "\"";
  out.append(s);
  out.push_back('"');
  return out;
}

}  // namespace fs_io

namespace {

using fs_io::quoted;

bool is_within(const fs::path& root, const fs::path& p) {
  auto r = root.begin(), re = root.end();
  auto i = p.begin(), ie = p.end();
  for (; r != re; ++r, ++i) {
    if (r->empty()) continue;  // a trailing separator gives an empty part
    if (i == ie || *r != *i) return false;
  }
  return true;
}

// Windows keeps these names for devices whatever the extension ("nul.json"
// too): a project holding such a file could not be opened there.
bool is_windows_device_name(std::string_view component) {
  std::string_view stem = component.substr(0, component.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  std::string upper(stem);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (std::string_view name : {"CON", "PRN", "AUX", "NUL"})
    if (upper == name) return true;
  return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) && upper[3] >= '1' &&
         upper[3] <= '9';
}

}  // namespace

Status check_portable_path(std::string_view relative) {
  if (relative.find(':') != std::string_view::npos)
    return fail(quoted(relative) + " must be a path inside the project folder");
  std::size_t start = 0;
  while (start < relative.size()) {
    std::size_t end = relative.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = relative.size();
    const std::string_view component = relative.substr(start, end - start);
    if (is_windows_device_name(component))
      return fail(quoted(relative) + ": " + std::string(component) + " is a device name on Windows, not a file");
    start = end + 1;
  }
  return {};
}

Status check_relative_path(std::string_view relative) {
  if (relative.empty()) return fail("an empty path does not name a project file");
  fs::path p{std::string(relative)};
  if (p.is_absolute() || relative.front() == '/' || relative.front() == '\\' ||
      (relative.size() >= 2 && relative[1] == ':'))
    return fail(quoted(relative) + " must be a path inside the project folder, not an absolute path");
  // Split on both separators so a Windows-style path is checked the same way.
  std::size_t start = 0;
  while (start <= relative.size()) {
    std::size_t end = relative.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = relative.size();
    if (relative.substr(start, end - start) == "..")
      return fail(quoted(relative) + " must be a path inside the project folder (no \"..\")");
    start = end + 1;
  }
  return {};
}

Result<fs::path> resolve_inside(const fs::path& root, std::string_view relative) {
  if (auto ok = check_relative_path(relative); !ok) return std::unexpected(ok.error());
  std::string normal(relative);
  for (char& c : normal)
    if (c == '\\') c = '/';
  std::error_code ec;
  fs::path canon_root = fs::weakly_canonical(root, ec);
  if (ec) canon_root = fs::absolute(root);
  fs::path target = canon_root / normal;
  // weakly_canonical follows every link in the part that exists.
  fs::path real = fs::weakly_canonical(target, ec);
  if (ec) real = target.lexically_normal();
  if (!is_within(canon_root, real))
    return fail(quoted(relative) + " leads out of the project folder through a link");
  return target.lexically_normal();
}

}  // namespace hv

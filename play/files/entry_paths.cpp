#include "play/files/entry_paths.h"

#include <array>
#include <string>

#include "json/text/quote.h"
#include "platform/fs/inside.h"

namespace hv::play {
namespace {

// Windows keeps these names for devices whatever the extension ("nul.json"
// too): a project holding such a file could not be opened there.
bool is_windows_device_name(std::string_view component) {
  std::string_view stem = component.substr(0, component.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  std::string upper(stem);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  static constexpr std::array<std::string_view, 4> plain = {"CON", "PRN", "AUX", "NUL"};
  for (std::string_view name : plain)
    if (upper == name) return true;
  return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) && upper[3] >= '1' &&
         upper[3] <= '9';
}

}  // namespace

Result<std::filesystem::path> project_entry_path(const std::filesystem::path& project, std::string_view kind,
                                                 std::string_view name) {
  if (name.empty()) return fail("an empty name does not name a project file");
  std::string relative(kind);
  relative += '/';
  relative += name;
  relative += ".json";
  if (relative.find(':') != std::string::npos)
    return fail(json::quote(relative) + " must be a path inside the project folder");
  if (Status plain = check_relative_path(relative); !plain) return std::unexpected(plain.error());
  std::size_t start = 0;
  while (start < relative.size()) {
    std::size_t end = relative.find_first_of("/\\", start);
    if (end == std::string::npos) end = relative.size();
    const std::string_view component = std::string_view(relative).substr(start, end - start);
    if (is_windows_device_name(component))
      return fail(json::quote(relative) + ": " + std::string(component) + " is a device name on Windows, not a file");
    start = end + 1;
  }
  return resolve_inside(project, relative);
}

}  // namespace hv::play

#include "platform/os/folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/fs/files.h"

namespace hv {

namespace fs = std::filesystem;

namespace {

// XDG says relative values are invalid and must be ignored.
std::optional<fs::path> absolute_env(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) return std::nullopt;
  fs::path p(v);
  if (!p.is_absolute()) return std::nullopt;
  return p;
}

// The documents entry of the user's user-dirs.dirs: a line
// XDG_DOCUMENTS_DIR="$HOME/Documents" (or an absolute path in the quotes).
std::optional<fs::path> documents_from_user_dirs(const fs::path& config, const fs::path& home) {
  if (config.empty()) return std::nullopt;
  auto text = read_file(config / "user-dirs.dirs", 1 << 16);
  if (!text) return std::nullopt;
  std::string_view rest = *text;
  constexpr std::string_view kKey = "XDG_DOCUMENTS_DIR=\"";
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (!line.starts_with(kKey)) continue;
    line.remove_prefix(kKey.size());
    std::size_t close = line.find('"');
    if (close == std::string_view::npos) continue;
    std::string_view value = line.substr(0, close);
    if (value == "$HOME" || value.starts_with("$HOME/")) {
      if (home.empty()) continue;
      value.remove_prefix(5);
      while (value.starts_with("/")) value.remove_prefix(1);
      return value.empty() ? home : home / std::string(value);
    }
    if (value.starts_with("/")) return fs::path(std::string(value));
  }
  return std::nullopt;
}

}  // namespace

fs::path home_folder() {
  if (auto h = absolute_env("HOME")) return *h;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return {};
}

fs::path roaming_data_folder() {
  if (auto p = absolute_env("XDG_CONFIG_HOME")) return *p;
  fs::path home = home_folder();
  return home.empty() ? fs::path{} : home / ".config";
}

fs::path local_data_folder() {
  if (auto p = absolute_env("XDG_DATA_HOME")) return *p;
  fs::path home = home_folder();
  return home.empty() ? fs::path{} : home / ".local" / "share";
}

fs::path documents_folder() {
  if (auto p = absolute_env("XDG_DOCUMENTS_DIR")) return *p;
  fs::path home = home_folder();
  if (auto p = documents_from_user_dirs(roaming_data_folder(), home)) return *p;
  std::error_code ec;
  if (!home.empty() && fs::is_directory(home / "Documents", ec)) return home / "Documents";
  return home;
}

}  // namespace hv

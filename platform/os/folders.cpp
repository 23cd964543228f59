#include "platform/os/folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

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

}  // namespace hv

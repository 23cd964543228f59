// Fuzz target for the launcher's files as the engine reads them. The first
// byte chooses the file: 0 launcher.toml (its text, and the file loaded from
// the user's configuration folder), 1 session.json. Any bytes must give the
// file's record or a refusal, never a crash, undefined behaviour inside the
// TOML reader, or a file left anywhere but where it was found or moved aside.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "project/launcher/launcher_file.h"
#include "project/session/session_file.h"

namespace fs = std::filesystem;
namespace project = hv::project;

namespace {

// The user's folders, of this run's own.
const fs::path& home() {
  static const fs::path root = [] {
    const fs::path r = fuzz::fresh_folder("launcher");
    fs::create_directories(r / "config" / "Halvern Engine" / "config");
    fs::create_directories(r / "data");
    ::setenv("XDG_CONFIG_HOME", (r / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (r / "data").c_str(), 1);
    return r;
  }();
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const fs::path config = home() / "config" / "Halvern Engine" / "config";
  if (data[0] % 2 == 0) {
    const hv::Result<project::LauncherFile> text = project::read_launcher_text(bytes);
    if (!text) fuzz::check(!text.error().message.empty());
    fs::remove(config / "launcher.toml.bak");
    fuzz::put_file(config / "launcher.toml", bytes);
    const hv::Result<project::LauncherRead> read = project::load_launcher_file();
    // A file that reads stays; one that does not is moved aside whole.
    if (read) {
      fuzz::check(fs::exists(config / "launcher.toml") && !fs::exists(config / "launcher.toml.bak"));
    } else {
      fuzz::check(read.error().message.starts_with((config / "launcher.toml").string() + ": "));
      std::error_code ec;
      fuzz::check(fs::exists(config / "launcher.toml") || fs::file_size(config / "launcher.toml.bak", ec) == bytes.size());
    }
    fs::remove(config / "launcher.toml");
  } else {
    const fs::path path = home() / "data" / "session.json";
    fuzz::put_file(path, bytes);
    (void)project::read_session(path);
    (void)project::unseal_session(bytes);
    fs::remove(path);
  }
  return 0;
}

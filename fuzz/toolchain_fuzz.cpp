// Fuzz target for the toolchain installer's readers. The first byte
// chooses: 0 a Go archive, unpacked into a folder of its own; 1 the Go
// release list; 2 the user's ~/.profile, to which a PATH line is added. An
// archive either becomes a Go folder holding no links and nothing outside
// it, or is refused with nothing left behind; the other files give a
// result or a message, never a crash.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "player/toolchain/toolchain_steps.h"

namespace fs = std::filesystem;
namespace player = hv::player;

namespace {

const fs::path& folder() {
  static const fs::path root = fuzz::fresh_folder("toolchain");
  return root;
}

void unpack(std::string_view bytes) {
  const fs::path work = folder() / "unpack";
  fs::remove_all(work);
  fs::create_directories(work / "programs");
  fuzz::put_file(work / "go.tar.gz", bytes);
  const fs::path go = work / "programs" / "go";
  const hv::Status unpacked = player::unpack_go_archive(work / "go.tar.gz", go);
  // Beside the archive only the programs' folder; in it at most the Go folder.
  std::size_t beside = 0;
  for (const fs::directory_entry& e : fs::directory_iterator(work)) beside += e.path().filename() != "go.tar.gz";
  fuzz::check(beside == 1);
  std::size_t in_programs = 0;
  for (const fs::directory_entry& e : fs::directory_iterator(work / "programs")) {
    ++in_programs;
    fuzz::check(e.path() == go);
  }
  if (!unpacked) {
    fuzz::check(in_programs == 0 && !unpacked.error().message.empty());
    return;
  }
  fuzz::check(in_programs == 1 && fs::is_directory(fs::symlink_status(go)));
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(go))
    fuzz::check(!fs::is_symlink(e.symlink_status()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0: unpack(bytes); break;
    case 1: {
      const hv::Result<std::string> digest = player::parse_go_release_list(bytes, "go1.22.5.linux-amd64.tar.gz", "go.dev");
      if (!digest) fuzz::check(!digest.error().message.empty());
      break;
    }
    case 2: {
      const fs::path home = folder() / "home";
      fs::remove_all(home);
      fs::create_directories(home);
      fuzz::put_file(home / ".profile", bytes);
      player::ToolchainEnv env;
      env.home = home;
      const fs::path bin = "/opt/go 1/bin";
      if (player::add_to_user_path(env, bin)) {
        std::ifstream in(home / ".profile", std::ios::binary);
        const std::string text(std::istreambuf_iterator<char>(in), {});
        fuzz::check(text.find(player::profile_path_line(bin)) != std::string::npos);
      }
      break;
    }
  }
  return 0;
}

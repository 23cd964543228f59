// Fuzz target for the launcher's update readers. The first byte chooses:
// 0 the manifest text as downloaded; 1 the bytes as a release description
// signed with a key of this run's own, so that the description's reading
// and checks are reached; 2 the same description staged, its files written
// beside it, and the stage installed (with every listed file's size and hash
// made to match when the byte's next choice says so). A manifest that passes
// must describe a release this launcher may install; an install must either
// put every staged program in place or leave the installed ones untouched.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

#include "fuzz/fuzz_support.h"
#include "json/read/read.h"
#include "json/text/writer.h"
#include "player/tests/update_fixture.h"
#include "player/update/apply.h"
#include "player/update/manifest_check.h"
#include "player/update/update_manifest.h"

namespace fs = std::filesystem;
namespace player = hv::player;
namespace t = hv::player::testing;

namespace {

constexpr std::uint64_t kOwn = 5;

const t::TestKeys& keys() {
  static const t::TestKeys* k = new t::TestKeys();
  return *k;
}

void check_release(const hv::Result<player::Payload>& payload) {
  if (!payload) {
    fuzz::check(!payload.error().message.empty());
    return;
  }
  fuzz::check(payload->platform == player::kUpdatePlatform && payload->release > kOwn);
  bool launcher = false;
  for (const player::FileEntry& f : payload->files) {
    bool allowed = false;
    for (std::string_view name : player::kUpdatePrograms) allowed = allowed || name == f.name;
    fuzz::check(allowed && f.size <= player::kUpdateFileLimit && f.sha256.size() == 64);
    launcher = launcher || f.name == player::kLauncherProgram;
  }
  fuzz::check(launcher);
}

void install(std::string description, bool match) {
  const t::TempFolder root;
  const fs::path install_dir = root / "install", update_dir = root / "update";
  for (std::string_view name : player::kUpdatePrograms) t::write_test_file(install_dir / name, "old " + std::string(name));
  std::string stage = "7";
  if (hv::Result<player::Payload> payload = player::parse_payload(description)) {
    stage = std::to_string(payload->release);
    for (player::FileEntry& f : payload->files) {
      // Only plain names: the checks refuse anything else before a file is read.
      if (f.name.empty() || f.name.find('/') != std::string::npos || f.name == "." || f.name == ".." ||
          f.name == "ready")
        continue;
      const std::string content = "new " + f.name;
      t::write_test_file(update_dir / stage / f.name, content);
      if (match) {
        f.size = content.size();
        f.sha256 = t::sha256_of(content);
      }
    }
    if (match) description = hv::json::to_text(hv::json::to_value(*payload));
  }
  t::write_test_file(update_dir / stage / "ready", keys().manifest(description));
  const hv::Result<player::ApplyOutcome> applied = player::apply_staged_update(install_dir, update_dir, kOwn, keys().key);
  if (applied && std::holds_alternative<player::Applied>(*applied)) {
    const hv::Result<player::Payload> payload = player::verify_update_manifest(keys().manifest(description), keys().key, kOwn);
    fuzz::check(payload.has_value());
    for (const player::FileEntry& f : payload->files) fuzz::check(t::read_test_file(install_dir / f.name) == "new " + f.name);
    return;
  }
  for (std::string_view name : player::kUpdatePrograms)
    fuzz::check(t::read_test_file(install_dir / name) == "old " + std::string(name));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0: check_release(player::verify_update_manifest(bytes, keys().key, kOwn)); break;
    case 1: check_release(player::verify_update_manifest(keys().manifest(bytes), keys().key, kOwn)); break;
    case 2: install(std::string(bytes), (data[0] / 3) % 2 == 0); break;
  }
  return 0;
}

#include "play/templates/new_game.h"

#include <system_error>

#include "platform/fs/files.h"
#include "play/templates/relay_server.h"
#include "play/templates/starter_files.h"

namespace hv::play {

namespace fs = std::filesystem;

namespace {

Status make_folder(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return fail(dir.string() + ": " + ec.message());
  return {};
}

Status write_text(const fs::path& path, std::string_view text) {
  if (auto made = make_folder(path.parent_path()); !made) return made;
  if (auto written = write_file_atomic(path, text); !written)
    return fail(path.string() + ": " + written.error().message);
  return {};
}

}  // namespace

Status create_new_game(const fs::path& folder, std::string_view title, std::string_view tmpl) {
  auto t = starter_template(tmpl);
  if (!t) return fail("unknown template " + normalized_template(tmpl) + "; use blank, 3d, or vr");
  std::error_code ec;
  if (fs::exists(fs::symlink_status(folder / "game.json", ec))) return fail(folder.string() + " already has a game.json");
  for (const StarterFile& file : starter_files(*t, title))
    if (auto w = write_text(folder / file.path, file.text + "\n"); !w) return w;
  const fs::path server = folder / "server";
  if (auto made = make_folder(server); !made) return made;
  if (auto w = write_text(server / "go.mod", relay_go_mod(folder)); !w) return w;
  return write_text(server / "main.go", kRelayServerSource);
}

}  // namespace hv::play

#include "play/templates/new_game.h"

#include <system_error>

#include "platform/fs/files.h"
#include "platform/fs/project_backup.h"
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

// A file of the starter's that the folder holds already is replaced; what it
// held is kept first among the project's backups (which its restore reads),
// so that a game started in a folder of other work loses none of it.
Status keep_what_it_replaces(const fs::path& folder, const std::string& relative, std::string_view text) {
  const fs::path path = folder / relative;
  std::error_code ec;
  if (!fs::is_regular_file(fs::symlink_status(path, ec))) return {};
  auto current = read_file_no_link(path);
  if (!current) return fail(path.string() + ": " + current.error().message);
  if (*current == text) return {};
  return keep_file_version(folder, relative, *current);
}

Status write_text(const fs::path& folder, const std::string& relative, std::string_view text) {
  const fs::path path = folder / relative;
  if (auto made = make_folder(path.parent_path()); !made) return made;
  if (auto kept = keep_what_it_replaces(folder, relative, text); !kept) return kept;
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
    if (auto w = write_text(folder, std::string(file.path), file.text + "\n"); !w) return w;
  if (auto made = make_folder(folder / "server"); !made) return made;
  if (auto w = write_text(folder, "server/go.mod", relay_go_mod(folder)); !w) return w;
  return write_text(folder, "server/main.go", kRelayServerSource);
}

}  // namespace hv::play

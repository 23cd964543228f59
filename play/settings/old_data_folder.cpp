#include "play/settings/old_data_folder.h"

#include <system_error>
#include <vector>

#include "platform/os/folders.h"
#include "play/project_files/project_path.h"
#include "play/settings/player_settings.h"

namespace hv::play {

namespace fs = std::filesystem;

std::optional<fs::path> old_data_folder(const fs::path& project) {
  const fs::path roaming = roaming_data_folder();
  if (roaming.empty()) return std::nullopt;
  return roaming / "Halvern Engine" / game_folder_name(absolute_by_text(project)) / "data";
}

bool move_old_data_folder(const fs::path& from, const fs::path& to) {
  // A place that cannot be looked at counts as taken; only "not found" is free.
  std::error_code ec;
  if (fs::symlink_status(to, ec).type() != fs::file_type::not_found) return false;
  if (fs::symlink_status(from, ec).type() != fs::file_type::directory) return false;

  // The parents made here are taken away again when the rename fails.
  std::vector<fs::path> made;
  for (fs::path p = to.parent_path(); !p.empty() && p != p.parent_path(); p = p.parent_path()) {
    if (fs::symlink_status(p, ec).type() != fs::file_type::not_found) break;
    made.push_back(p);
  }
  bool moved = false;
  if (to.parent_path().empty() || (fs::create_directories(to.parent_path(), ec), !ec)) {
    fs::rename(from, to, ec);
    moved = !ec;
  }
  if (!moved) {
    for (const fs::path& p : made) fs::remove(p, ec);  // innermost first; only empty folders go
    return false;
  }
  fs::remove(from.parent_path(), ec);  // only when nothing else is left in it
  return true;
}

}  // namespace hv::play

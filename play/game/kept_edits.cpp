#include "play/game/kept_edits.h"

#include <sys/stat.h>

#include "engine/core/engine.h"
#include "platform/fs/files.h"
#include "platform/fs/inside.h"
#include "play/game/game.h"
#include "play/scene/scene_writer.h"

namespace hv::play {

std::string autosave_relative_path(std::string_view scene_path) {
  return ".halvern/autosave/" + std::string(scene_path);
}

std::optional<uint64_t> file_modified_ms(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || st.st_mtim.tv_sec < 0) return std::nullopt;
  return static_cast<uint64_t>(st.st_mtim.tv_sec) * 1000 + static_cast<uint64_t>(st.st_mtim.tv_nsec) / 1000000;
}

void Game::note_scene_on_disk(const engine::Engine& engine) {
  // A scene a script loads in play is gone when the editor's world comes back.
  if (keeps_edits && !play_snapshot) scene_on_disk = write_scene(scene, *this, engine, false);
}

std::optional<std::string> Game::unsaved_world(const engine::Engine& engine, const Change& change) const {
  // Only a project reload replaces the world; in play the editor puts its
  // own world back when play ends.
  if (!keeps_edits || change.kind != ChangeKind::Project || play_snapshot) return std::nullopt;
  std::string now = write_scene(scene, *this, engine, false);
  if (scene_on_disk && now == *scene_on_disk) return std::nullopt;
  return now;
}

void Game::keep_unsaved_world(const std::string& scene_path, const std::string& world) {
  // The reload showed what the world already was: nothing was lost.
  if (scene_on_disk && world == *scene_on_disk) return;
  const std::string relative = autosave_relative_path(scene_path);
  Result<std::filesystem::path> path = project_path(folder, relative);
  if (!path) return report_error(relative + ": the editor's unsaved edits could not be kept: " + path.error().message);
  // An autosave on offer stays as it is; the edits go beside it, and the
  // error says where.
  const std::optional<uint64_t> there = file_modified_ms(*path);
  if (there && there == offered_autosave_ms) {
    const std::string beside = std::filesystem::path(relative).replace_extension(".kept.json").string();
    Result<std::filesystem::path> other = project_path(folder, beside);
    Status written = other ? write_file_atomic(*other, world) : Status(std::unexpected(other.error()));
    if (!written) return report_error(beside + ": the editor's unsaved edits could not be kept: " + written.error().message);
    return report_error(scene_path + " changed on disk: the editor's unsaved edits are kept in " + beside +
                        ", beside the autosave still on offer");
  }
  if (Status written = write_file_atomic(*path, world); !written)
    return report_error(relative + ": the editor's unsaved edits could not be kept: " + written.error().message);
  kept_autosave_ms = own_autosave_ms = file_modified_ms(*path);
}

}  // namespace hv::play

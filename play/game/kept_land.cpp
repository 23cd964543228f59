#include "play/game/kept_land.h"

#include <sys/stat.h>

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "engine/core/engine.h"
#include "engine/terrain/terrain.h"
#include "platform/fs/inside.h"
#include "platform/fs/project_file.h"
#include "play/game/game.h"
#include "play/game/kept_edits.h"
#include "play/project_files/project_path.h"
#include "play/scene/scene_writer.h"

namespace hv::play {

bool has_unsaved_land(const engine::Engine& engine) {
  return engine.terrain.desc && (engine.terrain.edited || engine.terrain.painted);
}

std::string autosave_images(std::string_view scene_path) {
  return autosave_relative_path("terrain/" + std::filesystem::path(scene_path).stem().string());
}

std::string kept_land_images(const Game& game) {
  const std::string plain = autosave_images(game.scene.scene_path);
  std::string prefix;
  for (int n = 1; n <= 999; ++n) {
    prefix = plain + (n == 1 ? ".kept" : ".kept-" + std::to_string(n));
    const auto there = [&](std::string_view end) {
      Result<std::filesystem::path> p = project_path(game.folder, prefix + std::string(end));
      struct stat st {};
      return p && ::lstat(p->c_str(), &st) == 0;
    };
    const bool taken = std::ranges::any_of(std::initializer_list<std::string_view>{"-sculpt.exr", "-splat-1.png"}, there);
    if (!taken) break;
  }
  return prefix;
}

ImageWrite autosave_image_write(const std::filesystem::path& folder) {
  return [folder](const std::filesystem::path& full, std::string_view bytes) -> Status {
    Result<std::filesystem::path> written =
        write_project_file(folder, relative_slash_path(folder, full), bytes, ProjectLinks::none);
    if (!written) return std::unexpected(written.error());
    return {};
  };
}

Result<std::string> autosaved_world(const Game& game, engine::Engine& engine, const std::string& images,
                                    const ImageWrite& write) {
  engine::Terrain& terrain = engine.terrain;
  if (!has_unsaved_land(engine)) return write_scene(game.scene, game, engine, false);
  engine::TerrainDesc named = *terrain.desc;
  Result<TerrainImageOutcome> written = write_terrain_images(game, terrain, images, write, named);
  if (!written) return std::unexpected(written.error());
  if (written->sculpt && !*written->sculpt) return std::unexpected(written->sculpt->error());
  if (written->splat && !*written->splat) return std::unexpected(written->splat->error());
  std::swap(*terrain.desc, named);
  std::string text = write_scene(game.scene, game, engine, false);
  std::swap(*terrain.desc, named);
  return text;
}

}  // namespace hv::play

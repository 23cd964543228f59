#include "play/commands/scene_commands.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/core/engine.h"
#include "engine/terrain/image_export.h"
#include "engine/terrain/shape_key.h"
#include "engine/terrain/terrain.h"
#include "json/value/value.h"
#include "platform/fs/inside.h"
#include "play/cells/cells_command.h"
#include "play/commands/save_commands.h"
#include "play/files/project_text_files.h"
#include "play/game/kept_edits.h"
#include "play/game/kept_land.h"
#include "play/project_files/data_bundle.h"
#include "play/project_files/project_path.h"
#include "platform/fs/project_backup.h"
#include "play/scene/scene_writer.h"

namespace hv::play {

using engine::EngineCommandResult;

ErrorMark mark_errors(const ScriptHost& host) { return ErrorMark{host.reported_errors, host.printed_errors}; }

std::vector<std::string> errors_since(const ScriptHost& host, ErrorMark mark) {
  const std::deque<std::string>& ring = host.recent_errors;
  if (host.reported_errors == mark.reported || ring.empty()) return {};
  // Every text kept went to the end of the ring; one that repeated the
  // newest was counted only, and that newest entry is its text.
  const uint64_t kept = host.printed_errors - mark.kept;
  if (kept == 0) return {ring.back()};
  const size_t n = static_cast<size_t>(std::min<uint64_t>(kept, ring.size()));
  return {ring.end() - static_cast<std::ptrdiff_t>(n), ring.end()};
}

namespace {

// The name of the scene file without its last extension; "scene" for a path
// without a file name. A name whose only dot leads stays whole.
std::string scene_stem(std::string_view slash) {
  const std::size_t cut = slash.find_last_of('/');
  const std::string_view name = cut == std::string_view::npos ? slash : slash.substr(cut + 1);
  if (name.empty() || name == "." || name == "..") return "scene";
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string_view::npos || dot == 0) return std::string(name);
  return std::string(name.substr(0, dot));
}

// The images go through the backup-keeping write like the scene file, so a
// rollback puts them back too. The exporters put the full path in front of
// the reason.
engine::ImageFileWrite backed_up_image_write(const std::filesystem::path& project) {
  return [project](const std::filesystem::path& full, std::string_view bytes) -> Status {
    const std::string relative = relative_slash_path(project, full);
    Status written = write_file_with_backup(project, relative, bytes);
    if (written) return {};
    std::string reason = std::move(written.error().message);
    if (reason.starts_with(relative + ": ")) reason.erase(0, relative.size() + 2);
    return fail(std::move(reason));
  };
}

// The scene's own file changed on disk since the game loaded or wrote it,
// to a text that is neither what the game last had nor the world as it
// stands, is a change the next poll loads: a save would write over it
// unseen. It is refused, and the poll loads the change as it would have,
// keeping the edits it replaces as any change on disk does.
Status check_no_change_unloaded(const Game& game, const engine::Engine& engine, std::string_view slash) {
  if (game.player_mode || game.no_manifest || slash != path_to_slash_text(game.scene.scene_path)) return {};
  if (!changed_since_kept(game.watch, slash)) return {};
  if (game.scene_on_disk) {
    Result<std::string> text = read_project_text(game.folder, slash);
    if (text && (*text == *game.scene_on_disk || *text == write_scene(game.scene, game, engine, false))) return {};
  }
  std::string message =
      "Not saved: " + std::string(slash) + " changed on disk since it was loaded or saved here; the change loads in a moment";
  if (game.keeps_edits && !game.play_snapshot && !game.world_on_disk(engine))
    message += ", and your unsaved edits go to the autosave, on offer to restore";
  return fail(std::move(message));
}

// A scene that did not load leaves its file as it is: the world holds
// nothing of what the file holds, and writing the world over it would lose
// work the person can still mend. Where no file is, the save makes one.
Status check_scene_was_read(const Game& game, const std::filesystem::path& full, std::string_view slash) {
  if (!game.scene.unread || slash != path_to_slash_text(game.scene.scene_path)) return {};
  struct stat st {};
  if (::lstat(full.c_str(), &st) != 0 && errno == ENOENT) return {};
  std::string message = "Not saved: " + std::string(slash) +
                        " did not load, and saving would write this world over what the file holds; mend the file " +
                        "and it loads";
  if (game.keeps_edits && !game.play_snapshot) message += ", with your edits kept in the autosave, on offer to restore";
  return fail(message + ", or move the file away and save again");
}

}  // namespace

Result<std::filesystem::path> save_scene_file(Game& game, engine::Engine& engine, std::string_view path) {
  const std::string slash = path_to_slash_text(path);
  Result<std::filesystem::path> full = project_path(game.folder, slash);
  if (!full) return std::unexpected(full.error());
  if (Status unloaded = check_no_change_unloaded(game, engine, slash); !unloaded)
    return std::unexpected(unloaded.error());
  if (Status read = check_scene_was_read(game, *full, slash); !read) return std::unexpected(read.error());
  engine::Terrain& terrain = engine.terrain;
  // A restored autosave's land names the autosave's images until it is
  // built and can be written where the scene's images go.
  if (terrain.edited_once_built || terrain.painted_once_built) return fail("the terrain is still being built");
  // Told before the images rename what the description reads.
  const bool land_in_place = terrain.desc && terrain.built_key == engine::terrain_shape_key(*terrain.desc);
  TerrainImageOutcome images;
  if (terrain.desc) {
    // Each file written is seen as the game's own; another program's change
    // to any other file still loads at the next poll. The images are
    // written on two of the pool's threads at once: their names are noted
    // there and taken as seen here.
    const engine::ImageFileWrite write = backed_up_image_write(game.folder);
    std::mutex noting;
    std::vector<std::filesystem::path> images_written;
    const auto write_noted = [&](const std::filesystem::path& full, std::string_view bytes) -> Status {
      Status written = write(full, bytes);
      if (written) {
        const std::lock_guard lock(noting);
        images_written.push_back(full);
      }
      return written;
    };
    Result<TerrainImageOutcome> written =
        write_terrain_images(game, terrain, "terrain/" + scene_stem(slash), write_noted, *terrain.desc);
    for (const std::filesystem::path& full : images_written)
      record_written_path(game.watch, relative_slash_path(game.folder, full));
    if (!written) return std::unexpected(written.error());
    images = std::move(*written);
  }
  // Only an image that was written clears its flag.
  if (images.sculpt && *images.sculpt) terrain.edited = false;
  if (images.splat && *images.splat) terrain.painted = false;
  // The land in place is what the description naming the new files builds,
  // so applying that description again keeps it.
  if (land_in_place) terrain.built_key = engine::terrain_shape_key(*terrain.desc);
  if (images.sculpt && !*images.sculpt) return std::unexpected(images.sculpt->error());
  if (images.splat && !*images.splat) return std::unexpected(images.splat->error());

  std::string text = write_scene(game.scene, game, engine, false);
  if (Status written = write_file_with_backup(game.folder, slash, text); !written)
    return std::unexpected(written.error());
  record_written_path(game.watch, slash);

  if (slash == path_to_slash_text(game.scene.scene_path)) {
    // The file holds the world now.
    game.scene.unread = false;
    if (game.keeps_edits) game.scene_on_disk = std::move(text);
    // The saved scene makes the autosave old, but not one the editor still
    // offers (kept by a reload from disk, or an earlier session's): until the
    // person restores or discards it, it may hold edits the save has not.
    const std::string relative = autosave_relative_path(game.scene.scene_path);
    if (Result<std::filesystem::path> autosave = project_path(game.folder, relative)) {
      const std::optional<uint64_t> time = file_modified_ms(*autosave);
      const bool offered = time && (time == game.offered_autosave_ms || time == game.kept_autosave_ms);
      std::error_code ignored;
      if (!offered) std::filesystem::remove(*autosave, ignored);
      // Edits a reload kept that the editor has not offered yet are now
      // older than the saved scene, so where they lie no later question
      // would offer them: they go beside the autosave, where every answer
      // about it names them, in this run and the next.
      if (time && time == game.kept_autosave_ms && time != game.offered_autosave_ms &&
          set_autosave_aside(game, relative, beside_offered_autosave(game.folder, relative)))
        game.kept_autosave_ms.reset();
    }
  }
  return std::move(*full);
}

Result<json::Value> run_save_scene_command(Game& game, engine::Engine& engine, const json::Value& args) {
  const std::string path = json::string_member(args, "path", game.scene.scene_path);
  Result<std::filesystem::path> full = save_scene_file(game, engine, path);
  if (!full) return std::unexpected(full.error());
  json::Value out = json::Value::object();
  out.set("path", full->string());
  return out;
}

EngineCommandResult run_load_scene_command(Game& game, engine::Engine& engine, const json::Value& args) {
  const json::Value* path = args.is_object() ? args.find("path") : nullptr;
  if (!path || !path->is_string()) return EngineCommandResult::failed("give \"path\"");
  const ErrorMark before = mark_errors(game.script_host);
  game.load_scene(engine, path->as_string(), true);
  if (std::vector<std::string> errors = errors_since(game.script_host, before); !errors.empty()) {
    std::string text = errors.front();
    for (size_t i = 1; i < errors.size(); ++i) text += "\n" + errors[i];
    return EngineCommandResult::failed(std::move(text));
  }
  json::Value out = json::Value::object();
  out.set("entities", engine.entities.size());
  out.set("scene", path->as_string());
  return EngineCommandResult::reply(std::move(out));
}

EngineCommandResult run_game_cells_command(Game& game, engine::Engine& engine, const json::Value& args) {
  Result<json::Value> r = cells_command(game.scene.cell_state, game, engine, args);
  if (!r) return EngineCommandResult::failed(std::move(r.error().message));
  return EngineCommandResult::reply(std::move(*r));
}

}  // namespace hv::play

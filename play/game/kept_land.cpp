/*
 * Turns the land's unsaved brush work into images and a scene text that names them, and moves such
 * a pair to other names without parting them. Image names are built from a prefix, either the
 * autosave's own or a free one beside it, and the write goes through a callback, so a caller may
 * put the bytes on disk or hold them in memory. Setting an autosave aside works on the files
 * alone: it parses the text, gives the autosave's own images new names in it, writes it, and then
 * renames the images to match.
 */
#include "play/game/kept_land.h"

#include <sys/stat.h>

#include <algorithm>
#include <initializer_list>
#include <utility>
#include <vector>

#include "engine/core/engine.h"
#include "engine/terrain/terrain.h"
#include "json/text/reader.h"
#include "json/text/writer.h"
#include "platform/fs/inside.h"
#include "platform/fs/project_file.h"
#include "play/game/game.h"
#include "play/game/kept_edits.h"
#include "play/project_files/data_bundle.h"
#include "play/project_files/project_path.h"
#include "play/scene/scene_writer.h"

namespace hv::play {

bool has_unsaved_land(const engine::Engine& engine) {
  return engine.terrain.desc && (engine.terrain.edited || engine.terrain.painted);
}

// The scene's folder and extension drop out: scenes/cave.json gives
// .halvern/autosave/terrain/cave, to which the image endings are added.
std::string autosave_images(std::string_view scene_path) {
  return autosave_relative_path("terrain/" + std::filesystem::path(scene_path).stem().string());
}

std::string kept_land_images(const Game& game) {
  const std::string plain = autosave_images(game.scene.scene_path);
  std::string prefix;
  for (int n = 1; n <= 999; ++n) {
    prefix = plain + (n == 1 ? ".kept" : ".kept-" + std::to_string(n));
    // lstat looks at the name itself, so a link that leads nowhere still counts as taken.
    const auto there = [&](std::string_view end) {
      Result<std::filesystem::path> p = project_path(game.folder, prefix + std::string(end));
      struct stat st {};
      return p && ::lstat(p->c_str(), &st) == 0;
    };
    // One image is enough to take a prefix, since kept work may hold sculpting without painting or
    // the reverse.
    const bool taken = std::ranges::any_of(std::initializer_list<std::string_view>{"-sculpt.exr", "-splat-1.png"}, there);
    if (!taken) break;
  }
  return prefix;
}

ImageWrite autosave_image_write(const std::filesystem::path& folder) {
  // The folder is captured by value, as the returned function may outlive the reference passed in.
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
  // The image names go into this copy, so a return on error below leaves the scene's own
  // description untouched.
  engine::TerrainDesc named = *terrain.desc;
  Result<TerrainImageOutcome> written = write_terrain_images(game, terrain, images, write, named);
  if (!written) return std::unexpected(written.error());
  // Sculpt and splat each hold a result only if there was one to report; an error in either fails
  // the whole, so no text is made that names an image not written.
  if (written->sculpt && !*written->sculpt) return std::unexpected(written->sculpt->error());
  if (written->splat && !*written->splat) return std::unexpected(written->splat->error());
  // write_scene reads the terrain's description from the engine, so the copy stands in for just
  // that call and the second swap puts the original back.
  std::swap(*terrain.desc, named);
  std::string text = write_scene(game.scene, game, engine, false);
  std::swap(*terrain.desc, named);
  return text;
}

namespace {

// Whether `path` names an image an autosave with the images `own` writes:
// <own>-sculpt.exr or <own>-splat-<n>.png.
bool own_image(std::string_view path, std::string_view own) {
  // The dash keeps out images set aside earlier: with own ending in cave, cave-sculpt.exr passes,
  // while cave.kept-sculpt.exr has a dot there and stays under its name.
  if (!path.starts_with(own) || path.size() <= own.size() || path[own.size()] != '-') return false;
  std::string_view end = path.substr(own.size() + 1);
  if (end == "sculpt.exr") return true;
  if (!end.starts_with("splat-") || !end.ends_with(".png")) return false;
  // Cuts the 6 characters of "splat-" and the 4 of ".png": splat-12.png has 12, which leaves 2,
  // the "12". With no digits the rest is empty and is refused.
  end = end.substr(6, end.size() - 10);
  return !end.empty() && end.find_first_not_of("0123456789") == std::string_view::npos;
}

bool present(const std::filesystem::path& folder, std::string_view relative) {
  Result<std::filesystem::path> full = project_path(folder, relative);
  struct stat st {};
  return full && ::lstat(full->c_str(), &st) == 0;
}

}  // namespace

// An autosave that cannot be read or parsed, or that names no image of its own, is moved as a
// plain file. Otherwise a new text is written at `to`, and `from` is removed only after the images
// have moved.
Status set_autosave_aside(const Game& game, std::string_view from, std::string_view to) {
  const std::string own = autosave_images(game.scene.scene_path);
  Result<std::string> text = read_project_text(game.folder, from);
  Result<json::Value> doc = text ? json::parse(*text) : Result<json::Value>(std::unexpected(text.error()));
  json::Value* terrain = doc && doc->is_object() ? doc->find("terrain") : nullptr;
  // The members of its land that name images of the autosave's own.
  std::vector<json::Value*> named;
  // These pointers lead into `doc`, so assigning through them below changes the text that is
  // written.
  if (terrain && terrain->is_object()) {
    if (json::Value* heightmap = terrain->find("heightmap");
        heightmap && heightmap->is_string() && own_image(heightmap->as_string(), own))
      named.push_back(heightmap);
    if (json::Value* splat = terrain->find("splat"); splat && splat->is_array())
      for (json::Value& image : splat->items())
        if (image.is_string() && own_image(image.as_string(), own)) named.push_back(&image);
  }
  if (named.empty()) return move_autosave(game.folder, from, to);

  // Chosen once, before anything moves, so that all images of this land share one prefix.
  const std::string kept = kept_land_images(game);
  std::vector<std::pair<std::string, std::string>> renames;
  for (json::Value* image : named) {
    std::string old_name(image->as_string());
    // Only the prefix changes: cave-splat-2.png becomes cave.kept-splat-2.png.
    std::string new_name = kept + old_name.substr(own.size());
    *image = json::Value(new_name);
    renames.emplace_back(std::move(old_name), std::move(new_name));
  }
  // The text first: until the images follow, the autosave still names them
  // where they are.
  Result<std::filesystem::path> written =
      write_project_file(game.folder, to, json::to_text(*doc, json::Style::Pretty) + "\n", ProjectLinks::none);
  if (!written) return std::unexpected(written.error());
  // A failure at image i undoes the moves before it and removes the new text. An image named twice
  // does no harm: its second move fails, but the old name is gone by then, so the loop goes on.
  for (std::size_t i = 0; i < renames.size(); ++i) {
    const auto& [old_name, new_name] = renames[i];
    // An image that is gone already is as lost under either name.
    if (Status moved = move_autosave(game.folder, old_name, new_name); !moved && present(game.folder, old_name)) {
      // Back as it was: the autosave names its images where they were.
      for (std::size_t j = 0; j < i; ++j) (void)move_autosave(game.folder, renames[j].second, renames[j].first);
      (void)remove_autosave(game.folder, to);
      return fail(old_name + ": " + moved.error().message);
    }
  }
  // The autosave's place is the caller's to fill next.
  (void)remove_autosave(game.folder, from);
  return {};
}

}  // namespace hv::play

#include "play/commands/save_commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <initializer_list>
#include <optional>

#include "engine/core/engine.h"
#include "engine/terrain/image_export.h"
#include "editor/values/scene_world.h"
#include "engine/terrain/terrain.h"
#include "platform/text/quote.h"
#include "platform/fs/inside.h"
#include "platform/fs/project_file.h"
#include "play/game/kept_land.h"
#include "play/project_files/data_bundle.h"
#include "play/project_files/project_path.h"
#include "play/scene/scene_writer.h"

namespace hv::play {

namespace {

Result<std::string> slot_argument(const json::Value& args) {
  const json::Value* slot = args.find("slot");
  if (!slot || !slot->is_string()) return fail("give \"slot\", a name of letters, digits, _ or -");
  return std::string(slot->as_string());
}

json::Value time_json(std::optional<uint64_t> ms) { return ms ? json::Value(*ms) : json::Value(); }

}  // namespace

Result<json::Value> run_save_game_command(Game& game, engine::Engine& engine, const json::Value& args) {
  Result<std::string> slot = slot_argument(args);
  if (!slot) return std::unexpected(slot.error());
  JsonMap extra;
  if (const json::Value* given = args.find("extra"); given && !given->is_null()) {
    if (!given->is_object()) return fail("\"extra\" must be an object");
    extra = json_map_of(*given);
  }
  Result<WrittenSave> written = game.save_game(engine, *slot, std::move(extra));
  if (!written) return std::unexpected(written.error());
  json::Value out = json::Value::object();
  out.set("slot", json::Value(*slot));
  out.set("path", json::Value(written->path.string()));
  out.set("size", json::Value(written->size));
  return out;
}

Result<json::Value> run_load_game_command(Game& game, engine::Engine& engine, const json::Value& args) {
  Result<std::string> slot = slot_argument(args);
  if (!slot) return std::unexpected(slot.error());
  Result<uint64_t> entities = game.load_game(engine, *slot);
  if (!entities) return std::unexpected(entities.error());
  json::Value out = json::Value::object();
  out.set("slot", json::Value(*slot));
  out.set("scene", json::Value(game.scene.scene_path));
  out.set("entities", json::Value(*entities));
  return out;
}

Result<json::Value> run_saves_command(const Game& game) {
  const SaveStore store = game.save_store();
  json::Value slots = json::Value::array();
  for (const SlotInfo& info : store.slots()) slots.push_back(slot_info_json(info));
  json::Value out = json::Value::object();
  out.set("dir", json::Value(store.folder().string()));
  out.set("slots", std::move(slots));
  return out;
}

Result<json::Value> run_delete_save_command(const Game& game, const json::Value& args) {
  Result<std::string> slot = slot_argument(args);
  if (!slot) return std::unexpected(slot.error());
  if (Status removed = game.save_store().remove(*slot); !removed) return std::unexpected(removed.error());
  json::Value out = json::Value::object();
  out.set("slot", json::Value(*slot));
  return out;
}

namespace {

// While an editor edits: the world as written, when neither its scene file
// (as last loaded or saved) nor any of the autosave files at `kept`
// (relative to the project) holds it; else none.
std::optional<std::string> world_held_nowhere(const Game& game, const engine::Engine& engine,
                                              std::initializer_list<std::string_view> kept) {
  // In play the editor puts its own world back when play ends.
  if (!game.keeps_edits || game.play_snapshot) return std::nullopt;
  std::string now = write_scene(game.scene, game, engine, false);
  if (game.scene_on_disk && editor::same_world(now, *game.scene_on_disk)) return std::nullopt;
  for (std::string_view path : kept) {
    Result<std::string> text = read_project_text(game.folder, path);
    if (text && editor::same_world(*text, now)) return std::nullopt;
  }
  return now;
}

// Work set aside beside the autosave at `relative` is never left unseen:
// the answers that may end an offer name the first of it, with its time,
// as "kept_aside", for the editor to offer when it offers nothing else. The
// offer set aside that the editor shows already is not named.
void name_first_set_aside(const Game& game, const std::string& relative, json::Value& out) {
  const std::string shown =
      game.offer_set_aside && game.offer_set_aside->scene == game.scene.scene_path ? game.offer_set_aside->path : "";
  const std::optional<std::string> first = first_set_aside_autosave(game.folder, relative, shown);
  if (!first) return;
  Result<std::filesystem::path> full = project_path(game.folder, *first);
  json::Value kept = json::Value::object();
  kept.set("path", json::Value(*first));
  kept.set("time", time_json(full ? file_modified_ms(*full) : std::nullopt));
  out.set("kept_aside", std::move(kept));
}

}  // namespace

Result<json::Value> run_autosave_command(Game& game, engine::Engine& engine, const json::Value& args) {
  const std::string scene = game.scene.scene_path;
  // Without a scene file there is no autosave place, and the autosave
  // folder itself is never written as one.
  if (!names_scene_file(scene)) return fail("no scene is in force, so there is no autosave of it");
  keep_stray_autosave(game, scene);
  const std::string relative = autosave_relative_path(scene);
  Result<std::filesystem::path> path = project_path(game.folder, relative);
  if (!path) return std::unexpected(path.error());
  std::string action = "save";
  if (const json::Value* given = args.find("action"); given && given->is_string()) action = std::string(given->as_string());

  json::Value out = json::Value::object();
  if (action == "save") {
    // The autosave the editor still offers (an earlier session's, or edits
    // a reload kept), or edits a reload kept that it has not asked about
    // yet, is not written over: it goes beside, and the answer says where,
    // so that both the work on offer and the newer are kept.
    std::optional<std::string> set_aside;
    std::string aside;
    const std::optional<uint64_t> standing = file_modified_ms(*path);
    const bool offered = standing && standing == game.offered_autosave_ms;
    if (offered || (standing && standing == game.kept_autosave_ms)) {
      // Its land goes with it, the images this one would write over
      // renamed to names of their own.
      aside = beside_offered_autosave(game.folder, relative);
      if (Status moved = set_autosave_aside(game, relative, aside); !moved)
        return fail(relative + ": the autosave on offer could not be set aside: " + moved.error().message);
      set_aside = aside;
      out.set("set_aside", json::Value(aside));
    }
    // The offered one comes back to its place, still on offer: its text,
    // written anew when its land went aside, names its images where they
    // went, and it is known by its time now.
    const auto put_back = [&] {
      if (!set_aside || !move_autosave(game.folder, *set_aside, relative)) return;
      const std::optional<uint64_t> now = file_modified_ms(*path);
      for (std::optional<uint64_t>* known : {&game.offered_autosave_ms, &game.kept_autosave_ms, &game.own_autosave_ms})
        if (*known == standing) *known = now;
    };
    Result<std::string> text =
        autosaved_world(game, engine, autosave_images(scene), autosave_image_write(game.folder));
    if (!text) {
      put_back();
      return std::unexpected(text.error());
    }
    // Through a temporary file beside it, so a crash never leaves half a
    // scene; the program's own file, where no link on the way leads.
    Result<std::filesystem::path> written = write_project_file(game.folder, relative, *text, ProjectLinks::none);
    if (!written) {
      put_back();
      return fail(relative + ": " + written.error().message);
    }
    game.kept_autosave_ms.reset();
    game.offered_autosave_ms.reset();
    // The offered one is still on offer where it went.
    if (set_aside && offered) game.offer_set_aside = Game::SetAsideOffer{scene, aside};
    game.own_autosave_ms = file_modified_ms(*written);
    out.set("path", json::Value(relative));
    out.set("time", time_json(file_modified_ms(*path)));
    return out;
  }
  if (action == "status") {
    const std::optional<uint64_t> saved = file_modified_ms(*path);
    bool newer = false;
    if (saved) {
      Result<std::filesystem::path> scene_file = project_path(game.folder, scene);
      const std::optional<uint64_t> scene_time = scene_file ? file_modified_ms(*scene_file) : std::nullopt;
      newer = !scene_time || *scene_time < *saved;
    }
    out.set("path", json::Value(relative));
    out.set("scene", json::Value(scene));
    out.set("exists", json::Value(saved.has_value()));
    out.set("newer", json::Value(newer));
    // Kept by a reload from disk during this run, not written by the editor.
    const bool kept = saved && saved == game.kept_autosave_ms;
    out.set("kept", json::Value(kept));
    // Whether the world is still the one the reload that kept the edits
    // loaded: then nothing the editor holds is unsaved.
    if (kept) out.set("unchanged", json::Value(game.world_on_disk(engine)));
    // The editor offers a newer one it did not write in this run, and a kept one.
    if (newer && (kept || saved != game.own_autosave_ms)) {
      game.offered_autosave_ms = saved;
      // It takes the place of an offer set aside, which stays where it went.
      if (game.offer_set_aside && game.offer_set_aside->scene == scene) {
        out.set("set_aside", json::Value(game.offer_set_aside->path));
        game.offer_set_aside.reset();
      }
    }
    out.set("time", time_json(saved));
    name_first_set_aside(game, relative, out);
    return out;
  }
  // The offer a later autosave set aside is the one the editor offers.
  const std::optional<Game::SetAsideOffer> aside =
      game.offer_set_aside && game.offer_set_aside->scene == scene ? game.offer_set_aside : std::nullopt;
  // Or work set aside beside the autosave that the editor offers by its
  // path; the autosave's own path (as a live session's member gives it) is
  // the autosave.
  std::optional<std::string> named;
  bool gives_autosave = false;
  if (const json::Value* given = args.find("path"); given && given->is_string()) {
    gives_autosave = given->as_string() == relative;
    if (!gives_autosave) named = std::string(given->as_string());
    if (named && !is_set_aside_autosave(relative, *named))
      return fail(hv::quote(*named) + " names no edits set aside beside " + relative);
  }
  // The autosave named by its own path is that file, whatever offer is set aside.
  const std::optional<std::string> from =
      named ? named : aside && !gives_autosave ? std::optional<std::string>(aside->path) : std::nullopt;
  // Whether the offer the game holds is the one this restore or discard ends.
  const bool ends_aside = aside && !gives_autosave && (!named || *named == aside->path);
  if (action == "restore") {
    Result<std::filesystem::path> source = from ? project_path(game.folder, *from) : path;
    if (!source) return std::unexpected(source.error());
    struct stat st {};
    if (::stat(source->c_str(), &st) != 0)
      return fail(named ? "there are no edits set aside in " + *named : "there is no autosave for " + scene);
    // Edits the world holds that no file has (made since the start, or
    // since the last autosave) are not lost to the world restored: they go
    // beside the autosave first, and the answer says where.
    const std::string restored = from ? *from : relative;
    std::optional<std::string> replaced;
    // A caller that kept the world itself (a live session's member, whose
    // own scene went to its conflicts folder) asks for nothing more.
    const json::Value* kept_by_caller = args.find("replaced_kept");
    const bool caller_kept = kept_by_caller && kept_by_caller->is_bool() && kept_by_caller->as_bool();
    // Brush work on the land lies in no file's text: kept, its images go
    // beside the autosave's under names of their own.
    const bool land = has_unsaved_land(engine) && game.keeps_edits && !game.play_snapshot;
    if (std::optional<std::string> world =
            caller_kept ? std::nullopt : world_held_nowhere(game, engine, {relative, restored});
        world || (land && !caller_kept)) {
      const std::string target = beside_offered_autosave(game.folder, relative);
      Result<std::string> text =
          land ? autosaved_world(game, engine, kept_land_images(game), autosave_image_write(game.folder))
               : std::move(*world);
      Result<std::filesystem::path> written =
          text ? write_project_file(game.folder, target, *text, ProjectLinks::none)
               : Result<std::filesystem::path>(std::unexpected(text.error()));
      if (!written)
        return fail(target + ": the edits the world holds could not be kept, so nothing was restored: " +
                    written.error().message);
      replaced = target;
    }
    const uint64_t before = game.script_host.printed_errors;
    const bool unread = game.scene.unread;
    game.load_scene(engine, restored, false);
    // The autosave never becomes the scene: a later scene save writes the
    // real file, and what is set aside below is named for the scene. A
    // scene file that did not load still holds what the world does not.
    game.scene.scene_path = scene;
    game.scene.unread = unread;
    if (from) {
      // It takes the autosave's place again, and the later edits' autosave
      // goes beside it: nothing kept is written over.
      if (ends_aside) game.offer_set_aside.reset();
      struct stat held {};
      const bool later = ::lstat(path->c_str(), &held) == 0;
      if (!later || set_autosave_aside(game, relative, beside_offered_autosave(game.folder, relative)))
        (void)move_autosave(game.folder, *from, relative);
    }
    // Land whose images lie beside the autosave holds brush work no scene
    // file has: once built it is unsaved again, and a save writes it where
    // the scene's images go.
    if (const std::optional<engine::TerrainDesc>& land = engine.terrain.desc) {
      const std::string kept = autosave_relative_path("terrain/");
      engine.terrain.edited_once_built = land->heightmap && land->heightmap->starts_with(kept);
      engine.terrain.painted_once_built =
          std::any_of(land->splat.begin(), land->splat.end(), [&](const std::string& p) { return p.starts_with(kept); });
    }
    game.scene_on_disk.reset();
    game.kept_autosave_ms.reset();
    game.offered_autosave_ms.reset();
    // Restored, it is this run's to write over.
    game.own_autosave_ms = file_modified_ms(*path);
    const uint64_t added = game.script_host.printed_errors - before;
    if (added > 0) {
      const std::deque<std::string>& ring = game.script_host.recent_errors;
      const std::size_t take = std::min<std::size_t>(added, ring.size());
      std::string text;
      for (std::size_t i = ring.size() - take; i < ring.size(); ++i) {
        if (!text.empty()) text += '\n';
        text += ring[i];
      }
      if (replaced) text += "\nThe edits the world held are kept in " + *replaced;
      return fail(text);
    }
    out.set("scene", json::Value(scene));
    out.set("entities", json::Value(static_cast<uint64_t>(engine.entities.size())));
    if (replaced) out.set("set_aside", json::Value(*replaced));
    name_first_set_aside(game, relative, out);
    return out;
  }
  if (action == "discard") {
    // An offer set aside goes alone: the autosave holds the later edits;
    // so do edits set aside that the editor names.
    Result<std::filesystem::path> target = from ? project_path(game.folder, *from) : path;
    if (!target) return std::unexpected(target.error());
    bool existed = false;
    if (struct stat st {}; ::lstat(target->c_str(), &st) == 0) {
      existed = true;
      if (Status removed = remove_autosave(game.folder, from ? *from : relative); !removed)
        return fail((from ? *from : relative) + ": " + removed.error().message);
    }
    if (!named || ends_aside) game.offer_set_aside.reset();
    if (!from) {
      game.kept_autosave_ms.reset();
      game.own_autosave_ms.reset();
    }
    if (!named) game.offered_autosave_ms.reset();
    out.set("discarded", json::Value(existed));
    name_first_set_aside(game, relative, out);
    return out;
  }
  return fail("unknown action " + hv::quote(action) + "; use save, status, restore or discard");
}

}  // namespace hv::play

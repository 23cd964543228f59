#include "play/game/kept_edits.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <utility>

#include "engine/core/engine.h"
#include "platform/fs/files.h"
#include "platform/fs/inside.h"
#include "platform/fs/project_file.h"
#include "editor/values/scene_world.h"
#include "play/files/project_text_files.h"
#include "play/project_files/data_bundle.h"
#include "play/game/game.h"
#include "play/game/kept_land.h"
#include "play/project_files/project_path.h"
#include "play/scene/scene_writer.h"

namespace hv::play {

std::string autosave_relative_path(std::string_view scene_path) {
  return ".halvern/autosave/" + std::string(scene_path);
}

bool names_scene_file(std::string_view scene_path) {
  return !scene_path.empty() && scene_path.back() != '/' && scene_path.back() != '\\';
}

std::string beside_offered_autosave(const std::filesystem::path& folder, std::string_view autosave_path) {
  const std::filesystem::path plain(autosave_path);
  std::string name;
  for (int n = 1; n <= 999; ++n) {
    name = std::filesystem::path(plain).replace_extension(n == 1 ? ".kept.json" : ".kept-" + std::to_string(n) + ".json");
    const Result<std::filesystem::path> path = project_path(folder, name);
    struct stat st {};
    if (!path || ::lstat(path->c_str(), &st) != 0) break;
  }
  return name;
}

namespace {

// The number of the work set aside that a file name beside the autosave of
// stem `stem` holds: 1 for <stem>.kept.json, n for <stem>.kept-<n>.json.
std::optional<int> set_aside_number(std::string_view stem, std::string_view name) {
  if (!name.starts_with(stem) || !name.ends_with(".json")) return std::nullopt;
  std::string_view middle = name.substr(stem.size(), name.size() - stem.size() - 5);
  if (middle == ".kept") return 1;
  if (!middle.starts_with(".kept-")) return std::nullopt;
  middle.remove_prefix(6);
  // As beside_offered_autosave writes them: 2 to 999, no leading zero.
  if (middle.empty() || middle.size() > 3 || middle[0] == '0' ||
      middle.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  const int n = std::stoi(std::string(middle));
  return n >= 2 ? std::optional<int>(n) : std::nullopt;
}

std::pair<std::string, std::string> folder_and_name(std::string_view relative) {
  const std::size_t slash = relative.find_last_of('/');
  if (slash == std::string_view::npos) return {"", std::string(relative)};
  return {std::string(relative.substr(0, slash)), std::string(relative.substr(slash + 1))};
}

}  // namespace

bool is_set_aside_autosave(std::string_view autosave_path, std::string_view path) {
  const auto [folder, name] = folder_and_name(autosave_path);
  const auto [given_folder, given_name] = folder_and_name(path);
  return given_folder == folder && set_aside_number(std::filesystem::path(name).stem().string(), given_name);
}

std::optional<std::string> first_set_aside_autosave(const std::filesystem::path& folder,
                                                    std::string_view autosave_path, std::string_view except) {
  const auto [parent, name] = folder_and_name(autosave_path);
  const std::string stem = std::filesystem::path(name).stem().string();
  const Result<std::filesystem::path> dir = project_path(folder, parent);
  if (!dir) return std::nullopt;
  std::optional<std::pair<int, std::string>> first;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(*dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string file = it->path().filename().string();
    const std::optional<int> n = set_aside_number(stem, file);
    if (!n || (first && first->first < *n)) continue;
    std::error_code type_ec;
    if (!it->is_regular_file(type_ec) || it->is_symlink(type_ec)) continue;
    const std::string relative = parent + "/" + file;
    if (relative != except) first = std::pair{*n, relative};
  }
  return first ? std::optional<std::string>(first->second) : std::nullopt;
}

namespace {

// The folder of an autosave path, opened where no link leads, and its file's name.
Result<std::pair<ProjectFile, std::string>> autosave_folder(const std::filesystem::path& folder,
                                                            std::string_view relative) {
  const std::string text(relative);
  const std::size_t slash = text.find_last_of('/');
  const std::string parent = slash == std::string::npos ? "." : text.substr(0, slash);
  Result<ProjectFile> opened = open_project_folder(folder, parent, false, ProjectLinks::none);
  if (!opened) return std::unexpected(opened.error());
  return std::pair{std::move(*opened), slash == std::string::npos ? text : text.substr(slash + 1)};
}

}  // namespace

Status move_autosave(const std::filesystem::path& folder, std::string_view from, std::string_view to) {
  Result<std::pair<ProjectFile, std::string>> source = autosave_folder(folder, from);
  if (!source) return std::unexpected(source.error());
  const std::string target = std::filesystem::path(to).filename().string();
  if (::renameat(source->first.fd(), source->second.c_str(), source->first.fd(), target.c_str()) != 0)
    return fail(system_error_text(errno));
  return {};
}

Status remove_autosave(const std::filesystem::path& folder, std::string_view relative) {
  Result<std::pair<ProjectFile, std::string>> file = autosave_folder(folder, relative);
  if (!file) return std::unexpected(file.error());
  if (::unlinkat(file->first.fd(), file->second.c_str(), 0) != 0)
    return fail(system_error_text(errno));
  return {};
}

Result<std::optional<std::string>> keep_stray_autosave_file(const std::filesystem::path& folder,
                                                            std::string_view scene_path) {
  // Anything else there (no folder yet, a link) is for the write to meet.
  Result<ProjectFile> tool = open_project_folder(folder, ".halvern", false, ProjectLinks::none);
  struct stat st {};
  if (!tool || ::fstatat(tool->fd(), "autosave", &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
    return std::nullopt;
  // Out of the way first, under a name no file has, so that the folder can
  // be made where it lay.
  std::string moving;
  for (int n = 1; n <= 999 && moving.empty(); ++n) {
    const std::string name = n == 1 ? "autosave.stray" : "autosave.stray-" + std::to_string(n);
    if (::fstatat(tool->fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) moving = name;
  }
  if (moving.empty() || ::renameat(tool->fd(), "autosave", tool->fd(), moving.c_str()) != 0)
    return fail(".halvern/autosave is a file where the autosave folder goes, and it could not be moved aside: " +
                (moving.empty() ? std::string("every name beside it is taken") : system_error_text(errno)));
  const std::string target = beside_offered_autosave(folder, autosave_relative_path(scene_path));
  const auto [parent, name] = folder_and_name(target);
  Result<ProjectFile> dir = open_project_folder(folder, parent, true, ProjectLinks::none);
  if (!dir || ::renameat(tool->fd(), moving.c_str(), dir->fd(), name.c_str()) != 0) {
    const std::string why = dir ? system_error_text(errno) : dir.error().message;
    // Back where it was, unless the folder was made there; a rename never
    // takes the place of a folder.
    if (::renameat(tool->fd(), moving.c_str(), tool->fd(), "autosave") == 0)
      return fail(".halvern/autosave is a file where the autosave folder goes, and it could not be moved to " +
                  target + ": " + why);
    return fail(".halvern/autosave, a file where the autosave folder goes, could not be moved to " + target + ": " +
                why + "; it is kept as .halvern/" + moving);
  }
  return target;
}

void keep_stray_autosave(Game& game, std::string_view scene_path) {
  Result<std::optional<std::string>> kept = keep_stray_autosave_file(game.folder, scene_path);
  if (!kept) return game.report_error(kept.error().message);
  if (*kept)
    game.report_error(".halvern/autosave was a file where the autosave folder goes, left by an earlier autosave; " +
                      std::string("it is kept as ") + **kept + ", on offer to restore");
}

std::optional<uint64_t> file_modified_ms(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || st.st_mtim.tv_sec < 0) return std::nullopt;
  return modified_millis(st);
}

void Game::note_scene_on_disk(const engine::Engine& engine) {
  // A scene a script loads in play is gone when the editor's world comes back.
  if (keeps_edits && !play_snapshot) scene_on_disk = write_scene(scene, *this, engine, false);
}

std::optional<UnsavedWorld> Game::unsaved_world(engine::Engine& engine, const Change& change) const {
  // Only a project reload replaces the world; in play the editor puts its
  // own world back when play ends.
  if (!keeps_edits || change.kind != ChangeKind::Project || play_snapshot) return std::nullopt;
  UnsavedWorld unsaved;
  unsaved.world = write_scene(scene, *this, engine, false);
  // The land's brush work lies in no text: it is unsaved while it lasts.
  unsaved.land = has_unsaved_land(engine);
  if (!unsaved.land && scene_on_disk && editor::same_world(unsaved.world, *scene_on_disk)) return std::nullopt;
  unsaved.scene = scene.scene_path;
  const std::string relative = autosave_relative_path(scene.scene_path);
  // An autosave on offer stays as it is, and so do the images of its land;
  // nor are edits an earlier reload kept there, that the editor has not yet
  // asked about, written over. The edits go beside, with images of their own.
  const Result<std::filesystem::path> path = project_path(folder, relative);
  const std::optional<uint64_t> standing = path ? file_modified_ms(*path) : std::nullopt;
  const bool offered = standing && (standing == offered_autosave_ms || standing == kept_autosave_ms);
  unsaved.target = offered ? beside_offered_autosave(folder, relative) : relative;
  if (!unsaved.land) {
    unsaved.kept = unsaved.world;
    return unsaved;
  }
  // The images are taken now, while the land still holds the work, and
  // written once the reload has dropped it.
  std::mutex taking;
  const std::filesystem::path root = folder;
  const ImageWrite take = [&](const std::filesystem::path& full, std::string_view bytes) -> Status {
    std::lock_guard lock(taking);
    unsaved.images.emplace_back(relative_slash_path(root, full), std::string(bytes));
    return {};
  };
  Result<std::string> kept =
      autosaved_world(*this, engine, offered ? kept_land_images(*this) : autosave_images(scene.scene_path), take);
  if (kept) {
    unsaved.kept = std::move(*kept);
  } else {
    // The rest of the world is kept all the same.
    unsaved.kept = unsaved.world;
    unsaved.images.clear();
    unsaved.land_error = kept.error().message;
  }
  return unsaved;
}

bool Game::world_on_disk(const engine::Engine& engine) const {
  return keeps_edits && !play_snapshot && scene_on_disk && !has_unsaved_land(engine) &&
         editor::same_world(write_scene(scene, *this, engine, false), *scene_on_disk);
}

bool Game::file_shows_world(const engine::Engine& engine, std::string_view path) {
  if (!keeps_edits || play_snapshot || path != path_to_slash_text(scene.scene_path)) return false;
  Result<std::string> text = read_project_text(folder, path);
  if (!text || *text != write_scene(scene, *this, engine, false)) return false;
  scene_on_disk = std::move(*text);
  // A scene that did not load has a file that holds the world now.
  scene.unread = false;
  return true;
}

bool Game::peer_saved_world(std::string_view path) {
  if (!keeps_edits || play_snapshot || path != path_to_slash_text(scene.scene_path)) return false;
  Result<std::string> text = read_project_text(folder, path);
  scene_on_disk = text ? std::optional<std::string>(std::move(*text)) : std::nullopt;
  // The peer saved the world both edit: the file holds it, read or not.
  scene.unread = false;
  return true;
}

void Game::keep_unsaved_world(const engine::Engine& engine, const UnsavedWorld& unsaved) {
  // The reload showed what the world already was: nothing was lost.
  if (!unsaved.land && scene_on_disk && editor::same_world(unsaved.world, *scene_on_disk)) return;
  // Nor when it left the world as it stood, its land too (a reload that
  // could not read its scene): the edits are still the editor's, unsaved,
  // and no autosave should offer them back.
  if (editor::same_world(write_scene(scene, *this, engine, false), unsaved.world) && (!unsaved.land || has_unsaved_land(engine)))
    return;
  const std::string& target = unsaved.target;
  if (!names_scene_file(unsaved.scene))
    return report_error("the editor's unsaved edits could not be kept: no scene is in force, so they have no autosave");
  keep_stray_autosave(*this, unsaved.scene);
  // The program's own files: written where no link on the way leads; the
  // images first, so that the text never names one that is not there.
  for (const auto& [image, bytes] : unsaved.images)
    if (Result<std::filesystem::path> written = write_project_file(folder, image, bytes, ProjectLinks::none); !written)
      return report_error(target + ": the editor's unsaved edits could not be kept: " + written.error().message);
  Result<std::filesystem::path> written = write_project_file(folder, target, unsaved.kept, ProjectLinks::none);
  if (!written) return report_error(target + ": the editor's unsaved edits could not be kept: " + written.error().message);
  if (!unsaved.land_error.empty())
    report_error(target + ": the land's unsaved sculpting and painting could not be kept: " + unsaved.land_error);
  if (target != autosave_relative_path(unsaved.scene))
    return report_error(unsaved.scene + " changed on disk: the editor's unsaved edits are kept in " + target +
                        ", beside the autosave still on offer");
  kept_autosave_ms = own_autosave_ms = file_modified_ms(*written);
}

}  // namespace hv::play

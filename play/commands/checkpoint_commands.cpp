/*
 * Saves the running game together with a stamp of each project file, and later puts files, world
 * or both back. A checkpoint holds stamps, not file contents: a rollback finds the files whose
 * stamp differs and takes their old bytes from the backups kept when the engine writes a file. An
 * edit made outside the engine therefore can't be undone, and is reported instead. Files go back
 * before the world, so the saved state lands on the reloaded project. The backups and restore
 * commands use the same copies for single files.
 */
#include "play/commands/checkpoint_commands.h"

#include <sys/stat.h>

#include <algorithm>

#include "engine/commands/arg_helpers.h"
#include "engine/core/engine.h"
#include "platform/text/quote.h"
#include "platform/fs/files.h"
#include "platform/fs/inside.h"
#include "play/files/project_text_files.h"
#include "play/game/save_state.h"
#include "play/saves/checkpoints.h"
#include "platform/fs/project_backup.h"

namespace hv::play {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kChangedOutside =
    "changed outside the engine since the checkpoint, so there is no backup of it";
constexpr std::string_view kRemovedOutside =
    "removed outside the engine since the checkpoint, so there is no backup of it";

// Absent and null both count as true, so a rollback covers files and world unless one is switched
// off: {"world": false} rolls back the files alone. Other types are an error rather than being
// coerced.
Result<bool> flag_member(const json::Value& args, std::string_view key) {
  const json::Value* v = args.find(key);
  if (!v || v->is_null()) return true;
  if (v->is_bool()) return v->as_bool();
  return fail(std::string(key) + " must be true or false");
}

json::Value checkpoint_summary(const Checkpoint& c) {
  json::Value out = json::Value::object();
  out.set("name", json::Value(c.name));
  out.set("made", json::Value(c.made));
  out.set("tick", json::Value(c.tick));
  out.set("entities", json::Value(c.entities));
  out.set("files", json::Value(static_cast<uint64_t>(c.files.size())));
  return out;
}

// The checkpoint `name` (a string) names, or the newest when none is named.
Result<Checkpoint> choose_checkpoint(const fs::path& project, const json::Value* name) {
  // Relies on `list_checkpoints` giving the newest first. The newest may have any name; it need
  // not be the "last" that an unnamed save uses.
  if (!name) {
    std::vector<Checkpoint> all = list_checkpoints(project);
    if (all.empty()) return fail("there are no checkpoints; make one with checkpoint first");
    return std::move(all.front());
  }
  const std::string_view wanted = name->as_string();
  // The name becomes part of a file path, so it is checked before the path is built.
  if (Status s = check_checkpoint_name(wanted); !s) return std::unexpected(s.error());
  const fs::path path = checkpoint_path(project, wanted);
  Result<std::string> text = read_file(path);
  if (!text) {
    std::vector<Checkpoint> all = list_checkpoints(project);
    if (all.empty()) return fail("there is no checkpoint " + hv::quote(wanted) + "; make one with checkpoint first");
    // Builds the list for the message, such as "a, b, c", so the caller can pick a name that
    // exists.
    std::string names;
    for (const Checkpoint& c : all) names += (names.empty() ? "" : ", ") + c.name;
    return fail("there is no checkpoint " + hv::quote(wanted) + "; checkpoints: " + names);
  }
  Result<Checkpoint> checkpoint = read_checkpoint_manifest(*text);
  if (!checkpoint) return fail(path.string() + ": " + checkpoint.error().message);
  return checkpoint;
}

// The files of the checkpoint put back from their first copy at or after
// it was made; files made since removed with a copy kept.
Result<json::Value> roll_files_back(Game& game, const Checkpoint& checkpoint, bool& changed) {
  const fs::path& project = game.folder;
  // One snapshot taken before anything is written serves both loops: the first looks for files
  // that differ or are gone, the second for files the checkpoint doesn't know.
  Stamps now;
  if (Status s = collect_file_stamps(project, project, now); !s) return std::unexpected(s.error());
  json::Value restored = json::Value::array(), removed = json::Value::array(), not_restored = json::Value::array();
  for (const auto& [path, stamp] : checkpoint.files) {
    const auto current = now.find(path);
    // An equal stamp counts as unchanged, and the file's contents are not read.
    if (current != now.end() && current->second == stamp) continue;
    const std::vector<BackupVersion> copies = list_backups(project, path);
    // The earliest copy since the checkpoint holds what the first later write replaced, which is
    // the content at checkpoint time. With the checkpoint made at 100 and copies at 80, 120 and
    // 150, the one from 120 is taken; 150 would already hold a later edit. This needs
    // `list_backups` to give the oldest first.
    const auto copy = std::find_if(copies.begin(), copies.end(),
                                   [&](const BackupVersion& v) { return v.time >= checkpoint.made; });
    // No copy since the checkpoint means the change didn't pass through the engine's writes. The
    // file is left as it is and listed with the reason, and the rollback goes on with the others.
    if (copy == copies.end()) {
      json::Value entry = json::Value::object();
      entry.set("path", json::Value(path));
      entry.set("why", json::Value(current != now.end() ? kChangedOutside : kRemovedOutside));
      not_restored.push_back(std::move(entry));
      continue;
    }
    Result<std::string> bytes = read_backup(project, path, *copy);
    if (!bytes) return fail(path + ": " + bytes.error().message);
    // Stamps can differ while the bytes agree, for example when the same checkpoint is rolled back
    // to twice. Skipping such files avoids a needless write and backup, and keeps them out of
    // `restored`.
    if (Result<std::string> present = read_file(project / path); present && *present == *bytes) continue;
    if (Status s = write_file_with_backup(project, path, *bytes); !s) return std::unexpected(s.error());
    restored.push_back(json::Value(path));
  }
  for (const auto& [path, stamp] : now) {
    // Files the checkpoint knows were dealt with above; what remains has appeared since.
    if (checkpoint.files.contains(path)) continue;
    if (Status s = remove_file_with_backup(project, path); !s) return std::unexpected(s.error());
    removed.push_back(json::Value(path));
  }
  // Has to be worked out before the arrays are moved into the reply below. Entries in
  // `not_restored` don't count, as nothing was written for them.
  changed = !restored.empty() || !removed.empty();
  json::Value out = json::Value::object();
  out.set("restored", std::move(restored));
  out.set("removed", std::move(removed));
  out.set("not_restored", std::move(not_restored));
  return out;
}

// The `path` argument as a project-relative path with "/" and its full path.
Result<std::pair<std::string, fs::path>> backup_path_argument(const Game& game, const json::Value& args) {
  const json::Value* path = args.find("path");
  if (!path || !path->is_string()) return fail("give \"path\"");
  std::string slash = path_to_slash_text(path->as_string());
  // Resolving the path through `project_path` lets its refusal end the command before any backup
  // is looked up.
  Result<fs::path> full = project_path(game.folder, slash);
  if (!full) return std::unexpected(full.error());
  return std::pair{std::move(slash), std::move(*full)};
}

}  // namespace

// Handles save, list and drop, with save as the default when no action is given. Nothing is
// written until the name is accepted and both the game state and the file stamps have been
// collected, so a failure in any of those leaves no new checkpoint behind.
Result<json::Value> run_checkpoint_command(Game& game, const engine::Engine& engine, const json::Value& args) {
  const json::Value* name = engine::string_arg(args, "name");
  const std::string action = json::string_member(args, "action", "save");
  if (action == "save") {
    Checkpoint checkpoint;
    checkpoint.name = name ? name->as_string() : "last";
    if (Status s = check_checkpoint_name(checkpoint.name); !s) return std::unexpected(s.error());
    checkpoint.made = wall_clock_ms();
    checkpoint.tick = engine.tick;
    checkpoint.entities = engine.entities.size();
    Result<SaveFile> save = capture_save_file(game, engine, {});
    if (!save) return std::unexpected(save.error());
    checkpoint.save = std::move(*save);
    if (Status s = collect_file_stamps(game.folder, game.folder, checkpoint.files); !s) return std::unexpected(s.error());
    Result<fs::path> path = write_checkpoint(game.folder, checkpoint);
    if (!path) return std::unexpected(path.error());
    json::Value out = json::Value::object();
    out.set("name", json::Value(checkpoint.name));
    // Given relative to the project folder and with "/", so the reply reads the same on each
    // platform.
    out.set("path", json::Value(path->lexically_relative(game.folder).generic_string()));
    out.set("tick", json::Value(checkpoint.tick));
    out.set("entities", json::Value(checkpoint.entities));
    out.set("files", json::Value(static_cast<uint64_t>(checkpoint.files.size())));
    return out;
  }
  if (action == "list") {
    json::Value list = json::Value::array();
    for (const Checkpoint& c : list_checkpoints(game.folder)) list.push_back(checkpoint_summary(c));
    json::Value out = json::Value::object();
    out.set("checkpoints", std::move(list));
    return out;
  }
  if (action == "drop") {
    // Unlike save and rollback, drop has no default name, so a forgotten argument can't delete a
    // checkpoint.
    if (!name) return fail("drop needs name");
    const std::string_view dropped = name->as_string();
    if (Status s = check_checkpoint_name(dropped); !s) return std::unexpected(s.error());
    std::error_code ec;
    if (!fs::remove(checkpoint_path(game.folder, dropped), ec) || ec)
      return fail("there is no checkpoint " + hv::quote(dropped));
    json::Value out = json::Value::object();
    out.set("dropped", json::Value(std::string(dropped)));
    return out;
  }
  return fail("action must be save, list or drop, not " + hv::quote(action));
}

// All arguments are checked and the checkpoint is read before anything changes. Files and world
// are then handled in that order, each adding its own part to the reply.
Result<json::Value> run_rollback_command(Game& game, engine::Engine& engine, engine::MainExchange& exchange,
                                         const json::Value& args) {
  Result<bool> files = flag_member(args, "files");
  if (!files) return std::unexpected(files.error());
  Result<bool> world = flag_member(args, "world");
  if (!world) return std::unexpected(world.error());
  if (!*files && !*world) return fail("files and world are both false: there is nothing to roll back");
  const json::Value* asked = engine::string_arg(args, "name");
  Result<Checkpoint> checkpoint = choose_checkpoint(game.folder, asked);
  if (!checkpoint) return std::unexpected(checkpoint.error());
  // Copied out as its own string, because it is still needed after the save is moved out of the
  // checkpoint.
  const std::string name = asked ? std::string(asked->as_string()) : checkpoint->name;
  json::Value out = json::Value::object();
  out.set("name", json::Value(name));
  if (*files) {
    bool changed = false;
    Result<json::Value> report = roll_files_back(game, *checkpoint, changed);
    if (!report) return std::unexpected(report.error());
    // The project is reloaded only if a file was written or removed; the watch snapshot is retaken
    // afterwards, so it is taken from the rolled back files.
    if (changed) {
      game.load_project(engine, exchange);
      refresh_watch_snapshot(game.watch);
    }
    out.set("files", std::move(*report));
  }
  if (*world) {
    // Comes after the reload, since loading the project afterwards would run over the state just
    // restored. The save is moved, so the checkpoint must not be used for it again.
    Result<uint64_t> entities = restore_game_state(game, engine, std::move(checkpoint->save), "checkpoint " + name);
    if (!entities) return std::unexpected(entities.error());
    out.set("entities", json::Value(*entities));
  }
  return out;
}

Result<json::Value> run_backups_command(const Game& game, const json::Value& args) {
  auto path = backup_path_argument(game, args);
  if (!path) return std::unexpected(path.error());
  const std::vector<BackupVersion> copies = list_backups(game.folder, path->first);
  json::Value versions = json::Value::array();
  // Walks the copies backwards to list the newest first. Each `version` is the copy's file name,
  // which is the text the restore command expects back.
  for (auto it = copies.rbegin(); it != copies.rend(); ++it) {
    json::Value entry = json::Value::object();
    entry.set("version", json::Value(it->path.filename().string()));
    entry.set("time", json::Value(it->time));
    entry.set("size", json::Value(it->size));
    versions.push_back(std::move(entry));
  }
  json::Value out = json::Value::object();
  out.set("path", json::Value(path->first));
  out.set("versions", std::move(versions));
  return out;
}

// Writes one backup over the file, the newest unless `version` names another. The write goes
// through the backup routine too, and the game is not reloaded here.
Result<json::Value> run_restore_command(const Game& game, const json::Value& args) {
  auto path = backup_path_argument(game, args);
  if (!path) return std::unexpected(path.error());
  const std::string& relative = path->first;
  const std::vector<BackupVersion> copies = list_backups(game.folder, relative);
  // Points into `copies`, which must stay unchanged until the reply is built.
  const BackupVersion* picked = nullptr;
  if (const json::Value* version = engine::string_arg(args, "version")) {
    for (const BackupVersion& v : copies)
      if (v.path.filename().string() == version->as_string()) picked = &v;
    if (!picked) return fail(relative + " has no backup " + hv::quote(version->as_string()) + "; ask backups for the list");
  } else {
    if (copies.empty()) return fail(relative + " has no backups");
    // The list runs from oldest to newest, so the last is the latest copy.
    picked = &copies.back();
  }
  Result<std::string> bytes = read_backup(game.folder, relative, *picked);
  if (!bytes) return fail(relative + ": " + bytes.error().message);
  if (Status s = write_file_with_backup(game.folder, relative, *bytes); !s) return std::unexpected(s.error());
  json::Value out = json::Value::object();
  out.set("path", json::Value(relative));
  out.set("restored", json::Value(picked->path.filename().string()));
  return out;
}

}  // namespace hv::play

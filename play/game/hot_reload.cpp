// Reloading what a changed project file belongs to, whether the file poll
// noticed the change or a command made it.

#include <sys/stat.h>

#include <algorithm>

#include "engine/core/engine.h"
#include "platform/os/output.h"
#include "play/game/game.h"
#include "play/game/kind_registry.h"
#include "play/scene/apply_scene.h"
#include "play/script/script_path.h"

namespace hv::play {

std::optional<std::string> Game::cells_folder() const {
  if (!scene.cell_state.settings) return std::nullopt;
  return normalize_slashes(scene.cell_state.settings->dir);
}

void Game::hot_reload(engine::Engine& engine, engine::MainExchange& exchange, const Change& change) {
  const KindRow* row = kind_row(change.kind);
  if (!row) return;
  if (row->only_existing_files) {
    struct stat st {};
    if (::stat((folder / change.path).c_str(), &st) != 0) return;  // what a deleted file loaded stays
  }
  if (!row->line.empty()) out_line(std::string(row->line) + (row->carries_path ? change.path : std::string()));
  const std::optional<UnsavedWorld> unsaved = unsaved_world(engine, change);
  // The changed kind, then whatever was checked against it.
  for (ChangeKind kind : reload_order(change.kind))
    kind_row(kind)->load(KindLoad{*this, engine, exchange, change.path, false});
  if (unsaved) keep_unsaved_world(engine, *unsaved);
}

void Game::take_main_script(std::string_view path) {
  const std::string main = slash_path(manifest.script.value_or(std::string(kDefaultScript)));
  if (path == main && !script_host.game_script && script_host.find_script(main)) script_host.game_script = main;
}

// Any other Luau file is a game script, compiled again under its path.
extern const KindRow kScriptRow{
    .kind = ChangeKind::Script,
    .name = "script",
    .other_files_ending = ".luau",
    .carries_path = true,
    .only_existing_files = true,
    .loads_with_project = false,
    .line = "Reloading ",
    .load =
        [](const KindLoad& l) {
          l.game.load_script(l.path);
          l.game.take_main_script(l.path);
        },
};

void Game::reload_after_write(engine::Engine& engine, engine::MainExchange& exchange,
                              const std::vector<std::string>& paths, json::Value& reply) {
  if (no_manifest) return;
  json::Value errors = json::Value::array();
  bool reloaded = false;
  for (const std::string& path : paths) {
    record_written_path(watch, path);
    if (file_shows_world(engine, path)) continue;
    const std::optional<Change> change = classify_changed_path(cells_folder(), path);
    if (!change) continue;
    const uint64_t before = script_host.printed_errors;
    note_changes_in_play({path}, false);
    hot_reload(engine, exchange, *change);
    // A whole reload starts the ring afresh, so all of it is this reload's.
    const std::deque<std::string>& recent = script_host.recent_errors;
    const std::size_t added = change->kind == ChangeKind::Project
                                  ? recent.size()
                                  : static_cast<std::size_t>(std::min<uint64_t>(script_host.printed_errors - before,
                                                                                 recent.size()));
    for (auto it = recent.end() - static_cast<std::ptrdiff_t>(added); it != recent.end(); ++it) errors.push_back(*it);
    reloaded = true;
  }
  if (!reloaded) return;
  reply.set("reloaded", true);
  reply.set("errors", std::move(errors));
}

}  // namespace hv::play

// The game's save and load: the capture written to a slot, and a slot read,
// migrated by the game script when it is older, and restored.

#include <array>

#include "engine/core/engine.h"
#include "play/game/game.h"
#include "play/game/save_state.h"
#include "play/script/hook_calls.h"
#include "play/script/script_errors.h"
#include "play/script/value_json.h"
#include "play/script/world_lending.h"

namespace hv::play {

namespace {

// The game script's migrate_save(save, from) over the document; the
// document unchanged when there is no hook or it does not convert.
Result<json::Value> migrate_save_document(Game& game, engine::Engine& engine, json::Value document, uint32_t from,
                                          const std::filesystem::path& path) {
  ScriptHost& host = game.script_host;
  if (!host.game_script || !host.has_function(*host.game_script, "migrate_save")) return document;
  luau::VmResult<luau::Value> table = json_to_lua(host.vm, document);
  if (!table) return document;
  const std::string migrate = path.string() + ": migrate_save: ";
  json::Value migrated;
  {
    WorldLoan loan(*host.state, engine);
    const std::array<luau::Value, 2> args{*table, luau::Value::number(static_cast<double>(from))};
    HookResult r = run_hook_with_debug(host, *host.game_script, "migrate_save", host.game_this, args);
    if (!r) return fail(migrate + script_error_text(r.error()));
    ConversionContext context;
    migrated = *r && !(*r)->is_nil() ? lua_to_json(host.vm, **r, context) : json::Value();
  }
  if (!migrated.is_object()) return fail(migrate + "it must return the save map");
  return migrated;
}

}  // namespace

SaveStore Game::save_store() const { return script_host.state->read()->saves; }

Result<WrittenSave> Game::save_game(engine::Engine& engine, std::string_view slot, JsonMap extra) {
  Result<SaveFile> save = capture_save_file(*this, engine, std::move(extra));
  if (!save) return std::unexpected(save.error());
  Result<WrittenSave> written = save_store().write(slot, save_file_text(*save));
  if (!written) return written;
  // The slot is whole on disk: the worker may upload it.
  if (platform) platform->requests.send(platform_request::UploadSave{std::string(slot)});
  return written;
}

Result<uint64_t> Game::load_game(engine::Engine& engine, std::string_view slot) {
  const uint32_t version = manifest.save_version.value_or(1);
  Result<SaveStore::ReadSave> read = save_store().read(slot, version);
  if (!read) return std::unexpected(read.error());
  json::Value document = std::move(read->document);
  if (read->game_version < version) {
    Result<json::Value> migrated = migrate_save_document(*this, engine, std::move(document), read->game_version, read->path);
    if (!migrated) return std::unexpected(migrated.error());
    document = std::move(*migrated);
  }
  Result<SaveFile> record = read_save_file(document);
  if (!record) return fail(read->path.string() + ": " + record.error().message);
  return restore_game_state(*this, engine, std::move(*record), read->path.string());
}

void Game::begin_play_session(const engine::Engine& engine) {
  if (play_snapshot) return;
  Result<PlaySnapshot> kept = capture_play_snapshot(*this, engine);
  if (!kept) return report_error("play: the world as it was could not be kept: " + kept.error().message);
  play_snapshot = std::move(*kept);
  changed_in_play.clear();
}

void Game::end_play_session(engine::Engine& engine, engine::MainExchange& exchange) {
  std::optional<PlaySnapshot> kept = std::exchange(play_snapshot, std::nullopt);
  if (!kept) return;
  const std::set<std::pair<std::string, bool>> changed = std::exchange(changed_in_play, {});
  if (Status back = restore_play_snapshot(*this, engine, std::move(*kept)); !back)
    report_error("play: the world could not be put back: " + back.error().message);
  // The world put back is the one play began from; the files that changed
  // on disk meanwhile are taken now as the poll takes them while the editor
  // edits, or the editor would show, and its next save write, the world
  // from before the change: a peer's save of the shared scene, or a scene
  // file that holds the world as it is, loads nothing.
  bool reloads = false;
  for (const auto& [path, from_peer] : changed)
    if (!(from_peer && peer_saved_world(path)) && !file_shows_world(engine, path)) reloads = true;
  if (reloads) hot_reload(engine, exchange, Change{ChangeKind::Project});
}

void Game::note_changes_in_play(const std::vector<std::string>& paths, bool from_peer) {
  if (!play_snapshot) return;
  for (const std::string& path : paths)
    if (std::optional<Change> change = classify_changed_path(cells_folder(), path);
        change && change->kind == ChangeKind::Project)
      changed_in_play.emplace(path, from_peer);
}

}  // namespace hv::play

#pragma once
// The runtime of one project: its folder and manifest, the file snapshot
// that hot reload compares against, the scene in force, the script host,
// the in-game store's prompt and the links to the platform. Owned by the
// thread that runs the game (the simulation thread, a play-test or the
// check), beside the Engine; nothing else touches it.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/net/address_policy.h"
#include "play/api/api_registry.h"
#include "play/files/model_file.h"
#include "play/game/change_kind.h"
#include "play/game/kept_edits.h"
#include "play/game/save_state.h"
#include "play/cloud/platform_records.h"
#include "play/game/project_watch.h"
#include "play/game/script_requests.h"
#include "play/game/sequence_playback.h"
#include "play/project_files/manifest.h"
#include "play/saves/save_file.h"
#include "play/saves/save_store.h"
#include "play/scene/scene_host.h"
#include "play/scene/scene_state.h"
#include "play/script/script_host.h"

namespace hv::engine {
class Engine;
struct MainExchange;
}  // namespace hv::engine

namespace hv {
class ProjectChanges;  // platform/fs/project_changes.h
}

namespace hv::play {

inline constexpr std::string_view kDefaultScene = "scenes/main.json";
inline constexpr std::string_view kDefaultScript = "scripts/game.luau";
inline constexpr float kPollSeconds = 0.5f;

struct ModelMaps {
  std::map<std::string, ModelFile, std::less<>> files;
  std::map<std::string, std::string, std::less<>> bundle_labels;
};

// The purchase prompt of the in-game store, open for one item.
struct PurchasePrompt {
  std::optional<int64_t> balance;
  std::string id, name, kind;
  std::string price_usd;
  std::optional<std::string> error;  // the last failure, shown in the prompt
  int64_t price = 0, creator_gets = 0, platform_gets = 0;
  bool buying = false;  // a purchase request went out and its answer has not come
  bool operator==(const PurchasePrompt&) const = default;
};

class Game : public SceneHost {
 public:
  // The empty game of a folder: a first file snapshot, no manifest values,
  // the scene "scenes/main.json", a new script host. Used as it is when a
  // project cannot be opened.
  explicit Game(std::filesystem::path folder);
  Game(Game&&) = default;
  Game& operator=(Game&&) = delete;

  // ---- loading ----
  // Loads, or loads again, the whole project into the game and the engine:
  // manifest, settings, every content kind, extensions, scripts and scene.
  // Every problem is reported; the first load always runs to its end, and
  // a later one whose start scene cannot be read changes nothing.
  void load_project(engine::Engine& engine, engine::MainExchange& exchange);
  // Reads and applies a scene; `switching` puts its camera on whatever the
  // last one was (a scene switch asked for by a script or a command).
  void load_scene(engine::Engine& engine, std::string_view path, bool switching);
  // Compiles one game script under its project-relative path.
  void load_script(std::string_view path);

  // ---- loaders ----
  void apply_setting(engine::Engine& engine, engine::MainExchange& exchange, std::string_view name);
  void load_audio_config(engine::Engine& engine);
  void load_textures(engine::Engine& engine);
  void load_materials(engine::Engine& engine);
  // JSON models, then glTF and GLB models, into the engine's meshes.
  void load_models(engine::Engine& engine);
  // Sound descriptions, then WAV, Ogg, MP3 and FLAC files, into the audio engine.
  void load_sounds(engine::Engine& engine);
  // ui/ files into the engine's screens, with the built-in "dialogue".
  void load_screens(engine::Engine& engine);
  // lang/ files, the default language and the current one.
  void load_languages(engine::Engine& engine);
  // stats.json and the effects checked against it; effects whose definition
  // is gone leave every entity.
  void load_stats_and_effects(engine::Engine& engine);
  // Emitter definitions; running emitters take the new ones.
  void load_particles(engine::Engine& engine);
  // weather/ files, each emitter it names checked against the loaded ones.
  void load_weather(engine::Engine& engine);
  // nav.json, else the default settings; changed settings drop the built tiles.
  void load_nav_settings(engine::Engine& engine);
  // ai/ files and ai.json, their names checked against the stats, effects,
  // emitters and sounds loaded before.
  void load_ai(engine::Engine& engine);
  // anims/ files into the engine's animation graphs.
  void load_anims(engine::Engine& engine);
  // motions/ files into the engine's motion clips; a broken file keeps its
  // clip's last good version.
  void load_motions(engine::Engine& engine);
  // prefabs/ files and prefabs.json into the script state's prefabs; a
  // prefab that fails is gone until its file reads again.
  void load_prefabs();
  // Reloads the prefabs and lays each again over its live instances,
  // keeping the fields an instance changed away from its prefab.
  void reapply_prefabs(engine::Engine& engine);
  // The prefab of that name as loaded (its normalised fields), or none.
  // prefab_by_name below lays a prefab under an entity object's own fields.
  std::optional<json::Value> find_prefab(std::string_view name) const;
  // ragdolls/ files into the script state's ragdolls, with the built-in
  // "humanoid" when the project has none.
  void load_ragdolls();
  // input.json into the action map (the default map without one), the
  // player's saved bindings on top.
  void load_input_map(engine::Engine& engine);
  // data/ files into the engine's tables and the scripts' views, checked
  // against the loaded models, sounds, images and default language; the
  // table "items" gives the inventories' item rules.
  void load_data_tables(engine::Engine& engine);
  // dialogue/ files with their hooks compiled; a running dialogue whose
  // node is gone ends.
  void load_dialogues(engine::Engine& engine);
  // quests/ files; quest progress that no longer fits them is dropped.
  void load_quests();
  // Reports every "@key" of a screen, dialogue or quest that the default
  // language lacks.
  void check_text_keys(const engine::Engine& engine);

  // ---- saves ----
  // Captures the game with `extra` and writes it to the slot within the
  // save store's limits; the slot then goes to the cloud-save queue when
  // the game has one. The error is the text for the caller.
  Result<WrittenSave> save_game(engine::Engine& engine, std::string_view slot, JsonMap extra);
  // Reads the slot, runs the game script's migrate_save for an older save
  // and restores it; answers the entity count.
  Result<uint64_t> load_game(engine::Engine& engine, std::string_view slot);
  // The store of the game's saves folder, as the script state holds it.
  SaveStore save_store() const;
  // The editor's play session: the world is kept as play begins (unless a
  // session already keeps one) and put back when the editor returns to
  // editing; nothing to put back without a session. A world that cannot be
  // kept or put back is reported as a script error. The files that changed
  // on disk during play and loaded the world again are then taken as a
  // change on disk is while the editor edits (poll_file_changes): the
  // world put back loads them, its unsaved edits kept in the autosave first.
  void begin_play_session(const engine::Engine& engine);
  void end_play_session(engine::Engine& engine, engine::MainExchange& exchange);
  // Files (relative, with "/") that changed on disk, before they are
  // reloaded; `from_peer` when collaboration wrote them. During play, those
  // that load the world again are noted for its end.
  void note_changes_in_play(const std::vector<std::string>& paths, bool from_peer);

  // ---- each tick ----
  // The game's share of a playing tick.
  void tick(engine::Engine& engine, engine::MainExchange& exchange);
  // The per-tick update without the platform and file steps.
  void update(engine::Engine& engine, engine::MainExchange& exchange);
  // Reloads what changed: the files the editor's collaboration wrote
  // (outside_changes), as after a file command, then what the newest file
  // snapshot shows changed since the kept one.
  void poll_file_changes(engine::Engine& engine, engine::MainExchange& exchange);
  // Prints the change's line, reloads its kind and then every kind checked
  // against it (kind_registry.h).
  void hot_reload(engine::Engine& engine, engine::MainExchange& exchange, const Change& change);
  // While an editor edits: notes the world as its scene file now holds it.
  void note_scene_on_disk(const engine::Engine& engine);
  // While an editor edits, the world as the autosave would keep it, when
  // the change would load it again and it holds what its scene file has
  // not (the land's brush work among it); else none.
  std::optional<UnsavedWorld> unsaved_world(engine::Engine& engine, const Change& change) const;
  // After that reload: the world as it stood, written to the autosave of
  // the scene it belonged to (its land's images first), unless the reload
  // showed it as it was or left it so.
  void keep_unsaved_world(const engine::Engine& engine, const UnsavedWorld& unsaved);
  // While an editor edits: whether the world is as its scene file holds it.
  bool world_on_disk(const engine::Engine& engine) const;
  // While an editor edits: whether the changed file (relative, with "/")
  // is the scene's own, now holding the world as it stands (a save made
  // elsewhere of the world this one shares); then it is noted as on disk.
  bool file_shows_world(const engine::Engine& engine, std::string_view path);
  // While an editor edits: whether a file collaboration wrote or deleted
  // (relative, with "/") is the scene's own. That is a peer's save of the
  // world the editors share live, which may lack edits made here since, so
  // the world stays as it is (its ids, which the editor's undo steps name,
  // among it) and what the file now holds is noted as on disk.
  bool peer_saved_world(std::string_view path);
  // After a command wrote, moved or deleted project files (paths relative
  // to the folder, with "/"): their times recorded in the watch snapshot at
  // once, what they belong to reloaded, and, when anything reloaded,
  // "reloaded": true and "errors" (what the reloads reported) added to the
  // command's reply. Nothing for a folder opened without game.json.
  void reload_after_write(engine::Engine& engine, engine::MainExchange& exchange,
                          const std::vector<std::string>& paths, json::Value& reply);
  // A loaded main script becomes the game script when there is none (one
  // that failed to load before); the scripts' next tick starts it.
  void take_main_script(std::string_view path);
  // The scene's cells folder with "/" and no trailing one, when it streams cells.
  std::optional<std::string> cells_folder() const;
  // A cell file changed on disk: its name and content checked, and a cell
  // that has state marked as waiting for the cells command's reset.
  void check_changed_cell(engine::Engine& engine, const std::string& path);
  // Keeps the recent error lines and publishes the scripts' on-screen texts.
  void collect_engine_events(engine::Engine& engine, engine::MainExchange& exchange);
  // The platform's replies, in order.
  void apply_platform_replies(std::vector<PlatformReply> replies);
  // The game's start: the debugger, the first load, the platform session.
  void pump_platform(engine::Engine& engine, engine::MainExchange& exchange);

  // ---- SceneHost ----
  void report_error(std::string message) override;
  const PrefabMap& prefabs() const override;
  Result<json::Value> prefab_by_name(const json::Value& line) override;
  void end_sequence(engine::Engine& engine) override;
  void clear_world(engine::Engine& engine) override;
  void refresh_watch_snapshot(const SceneState& scene) override;
  Result<engine::EntityId> spawn_scene_entity(engine::Engine& engine, const engine::EntityDesc& desc) override;
  engine::EntityDesc capture_entity_desc(const engine::Engine& engine, engine::EntityId id) const override;
  void forget_entity_script(engine::EntityId id) override;
  void mark_script_started(engine::EntityId id) override;

  // ---- state ----
  std::optional<PurchasePrompt> purchase_prompt;
  std::optional<std::chrono::steady_clock::time_point> last_prompt_closed;
  ScreenshotQuota screenshot_quota;  // the screenshots scripts took this run
  SequencePlayer sequence_player;    // the game's sequences and the one playing
  std::optional<int64_t> balance;  // the player's spendable shards, signed
  WatchState watch;
  // What the editor's collaboration wrote into this project, noted as it
  // writes; none without an editor.
  std::shared_ptr<ProjectChanges> outside_changes;
  SceneState scene;  // the scene in force and its cells
  // The platform worker's queues, and the room session of a signed-in
  // player in a joined room; both set by the start step only.
  std::optional<PlatformClient> platform;
  std::unique_ptr<PresenceGuard> presence;
  PlatformTimes platform_times;  // the platform calls' time limits
  std::filesystem::path folder;
  Manifest manifest;
  std::string scene_path{kDefaultScene};  // the scene that loads first
  // The main script as the script command last wrote it, waiting for the
  // next file poll to take it as the game script.
  std::optional<std::string> pending_main_script;
  ScriptHost script_host{api::script_api()};
  // What the model and sound loaders loaded last: the imported models'
  // names, the model files by name with the bundle label of those from
  // models.json, and the sounds' names.
  std::vector<std::string> model_list;
  ModelMaps model_maps;
  std::vector<std::string> sound_names;
  engine::NetPolicy net_policy;
  // The world as the editor let it play, while that play session lasts.
  std::optional<PlaySnapshot> play_snapshot;
  // The files that loaded the world again during that play session, each
  // with whether collaboration wrote it.
  std::set<std::pair<std::string, bool>> changed_in_play;
  // Where saves go when --saves named a folder.
  std::optional<std::filesystem::path> saves_folder;
  std::optional<std::string> game_id;
  // How many of the engine's recent error lines are already in the host's ring.
  uint64_t event_cursor = 0;
  float next_poll = 0;  // engine time of the next file poll
  bool no_manifest = false;   // opened without game.json: loads and polls nothing
  bool project_loaded = false;  // the first whole load has run
  // The project folder was not there at the last file poll, which said so once.
  bool folder_gone = false;
  bool player_mode = false;   // as players get it: no polling, no F5, strict limits
  bool read_player_settings = false;
  // A player's run that joins its platform room at the start.
  bool join_allowed = false;
  // An editor edits this world (kept_edits.h): a change on disk that loads
  // the scene again keeps the editor's unsaved work in the autosave first.
  bool keeps_edits = false;
  // While an editor edits: the world as written when it was last loaded
  // from or saved to its scene file; none when that is not known (an
  // autosave restored).
  std::optional<std::string> scene_on_disk;
  // The time of the autosave a reload kept, until the editor restores,
  // discards or writes over it.
  std::optional<uint64_t> kept_autosave_ms;
  // The time of the autosave this run last wrote or restored.
  std::optional<uint64_t> own_autosave_ms;
  // The time of the autosave the editor was told it may offer (an earlier
  // session's, or one a reload kept): a reload never writes over it.
  std::optional<uint64_t> offered_autosave_ms;
  // Where the autosave on offer went when an autosave of later edits set it
  // aside: what the editor's Restore and Discard of the offer work on.
  struct SetAsideOffer {
    std::string scene;  // the scene it is an autosave of
    std::string path;   // relative to the project
  };
  std::optional<SetAsideOffer> offer_set_aside;

 private:
  // Applies a scene's text, read already, as load_scene does.
  void apply_scene_text(engine::Engine& engine, std::string_view path, std::string_view text, bool switching);

  // The entities of scenes: spawning, capturing and the prefab table.
  BasicSceneHost entities_;
};

// The game's save folder: --saves when given, else "saves" in the
// project's settings folder.
std::filesystem::path game_saves_dir(const Game& game);

// The headset as the frame last saw it, for the scripts' VR record; none
// without one.
std::optional<VrInput> headset_input(const engine::MainExchange& exchange);

}  // namespace hv::play

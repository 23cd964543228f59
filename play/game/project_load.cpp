#include "play/game/project_load.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include "engine/assets/textures.h"
#include "engine/core/engine.h"
#include "engine/net/net_session.h"
#include "engine/sim/sim_exchange.h"
#include "platform/fs/inside.h"
#include "platform/text/quote.h"
#include "platform/text/utf8.h"
#include "play/branding/icon.h"
#include "play/game/content_frame.h"
#include "play/game/game.h"
#include "play/game/kind_registry.h"
#include "play/game/opening.h"
#include "play/pe/version_block.h"
#include "play/project_files/data_bundle.h"
#include "play/project_files/extension.h"
#include "play/project_files/project_path.h"
#include "play/scene/apply_scene.h"
#include "play/scene/scene_file.h"
#include "play/script/call_budget.h"
#include "play/script/game_lines.h"
#include "play/script/host_records.h"
#include "play/script/script_env.h"
#include "play/script/script_errors.h"
#include "play/script/script_loading.h"
#include "play/script/script_path.h"
#include "play/settings/settings_folder.h"
#include "render/gpu/quality.h"

namespace hv::play {

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;
constexpr uint64_t kGiB = uint64_t{1} << 30;

// The names the host calls on its own; a library defining one would never
// have it called, so the library is refused whole.
constexpr std::array<std::string_view, 6> kHookNames = {"hit", "start", "leave", "update", "on_hit", "on_leave"};

std::string trimmed(std::string_view text) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return std::string(text);
}

// 1 to 200 characters, not blank.
bool fits_name_rule(const std::string& text) {
  return !trimmed(text).empty() && hv::count_chars(text) <= 200;
}

struct LibraryScript {
  std::string chunk;
  std::string source;
};

}  // namespace

std::vector<std::string> manifest_load_problems(const Manifest& manifest, const fs::path& folder) {
  std::vector<std::string> out;
  if (manifest.version && !parse_game_version(*manifest.version))
    out.push_back("game.json: version " + quote(*manifest.version) +
                  " must be one to four whole numbers from 0 to 65535 joined by dots, like \"1.2.0\"");
  if (manifest.company && !fits_name_rule(*manifest.company))
    out.push_back("game.json: company must be 1 to 200 characters, or left out");
  if (manifest.copyright && !fits_name_rule(*manifest.copyright))
    out.push_back("game.json: copyright must be 1 to 200 characters, or left out");
  if (manifest.icon) {
    if (auto icon = load_icon_png(folder, *manifest.icon); !icon) out.push_back(icon.error().message);
  }
  return out;
}

PolicyChoice net_policy_for(const Manifest& manifest, bool player) {
  PolicyChoice out;
  if (!player) {
    out.policy = manifest.net;
    out.policy.player = false;
    return out;
  }
  if (manifest.net.lan) out.messages.push_back("game.json: net.lan is off when a player runs the game");
  engine::AllowedServers allowed = engine::collect_allowed_servers(manifest.net.servers);
  for (std::string& m : allowed.messages) out.messages.push_back(std::move(m));
  out.policy = {std::move(allowed.kept), false, true};
  return out;
}

uint64_t texture_memory_limit(std::optional<uint64_t> physical_memory, std::optional<uint64_t> gpu_memory) {
  uint64_t base = physical_memory ? *physical_memory / 4 : 2 * kGiB;
  if (gpu_memory && *gpu_memory != 0) base = std::min(base, *gpu_memory / 4 * 3);
  return std::clamp(base, 512 * kMiB, 16 * kGiB);
}

uint64_t player_texture_memory_limit() {
  const std::optional<render::GpuInfo> published = render::gpu_info();
  const render::HardwareInfo hardware = published ? published->hardware : render::gather_hardware_info(std::nullopt);
  const std::optional<uint64_t> memory = hardware.ram_known ? std::optional(hardware.ram_total) : std::nullopt;
  const std::optional<uint64_t> gpu = hardware.gpu ? std::optional(hardware.gpu->vram) : std::nullopt;
  return texture_memory_limit(memory, gpu);
}

fs::path player_settings_path(const fs::path& folder, const std::optional<fs::path>& saves_folder) {
  if (!saves_folder) return settings_folder(folder) / "settings.json";
  const fs::path parent = saves_folder->parent_path();
  return (parent.empty() ? *saves_folder : parent) / "settings.json";
}

std::vector<std::string> load_library_scripts(ScriptHost& host, const fs::path& folder) {
  std::vector<std::string> extension_errors, library_errors;
  std::vector<LibraryScript> accepted;
  if (std::optional<std::vector<fs::path>> subfolders = list_subfolders(folder / "extensions")) {
    std::sort(subfolders->begin(), subfolders->end());
    for (const fs::path& dir : *subfolders) {
      // A folder that is no extension, or whose manifest fails, is left
      // out quietly: the extension listing shows why.
      Result<std::optional<ExtensionManifest>> loaded = load_extension(dir);
      if (!loaded || !*loaded) continue;
      const ExtensionManifest& ext = **loaded;
      for (const std::string& script : ext.scripts) {
        std::string path = script;
        std::replace(path.begin(), path.end(), '\\', '/');
        const std::string chunk = "extensions/" + ext.id + "/" + path;
        if (accepted.size() >= kLibraryScripts) {
          extension_errors.push_back(chunk + ": more than " + std::to_string(kLibraryScripts) + " library scripts");
          continue;
        }
        Result<std::string> source = extension_command_script(dir, script);
        if (!source) {
          extension_errors.push_back("extensions/" + ext.id + ": " + source.error().message);
          continue;
        }
        accepted.push_back({chunk, std::move(*source)});
      }
    }
  }

  luau::Vm& vm = host.vm;
  luau::VmResult<luau::Value> shared = make_script_env(vm, std::nullopt);
  if (!shared) {
    library_errors.push_back(script_error_text(shared.error()));
    accepted.clear();
  }
  for (const LibraryScript& lib : accepted) {
    luau::VmResult<luau::Value> env = make_script_env(vm, *shared);
    if (!env) {
      library_errors.push_back(lib.chunk + ": " + script_error_text(env.error()));
      continue;
    }
    // Each library's top level gets a whole budget of its own.
    reset_call_budget(vm);
    luau::VmResult<luau::Value> chunk = vm.load(lib.chunk, lib.source, *env);
    luau::VmResult<std::vector<luau::Value>> ran =
        chunk ? vm.call(*chunk) : luau::VmResult<std::vector<luau::Value>>(std::unexpected(chunk.error()));
    if (!ran) {
      library_errors.push_back(lib.chunk + ": " + script_error_text(ran.error()));
      continue;
    }
    const auto hook = std::find_if(kHookNames.begin(), kHookNames.end(), [&](std::string_view name) {
      return vm.raw_get(*env, luau::Value::string(name)).kind() != luau::Kind::Nil;
    });
    if (hook != kHookNames.end()) {
      library_errors.push_back(lib.chunk + ": a library cannot define " + std::string(*hook) +
                               ", which is a script hook name");
      continue;
    }
    for (auto entry = vm.next(*env, luau::Value()); entry; entry = vm.next(*env, entry->first))
      (void)vm.raw_set(*shared, entry->first, entry->second);  // a value that cannot be copied stays behind
  }
  if (shared) *host_record(vm).env_base.write() = *shared;
  for (std::string& e : library_errors) extension_errors.push_back(std::move(e));
  return extension_errors;
}

// ---- Game ------------------------------------------------------------------

namespace {

// The text of a scene of the project, and, with `check`, read as the scene
// load will read it; the error is "<path>: <message>", as the load says it.
Result<std::string> read_scene_text(const fs::path& folder, std::string_view path, bool check) {
  const std::string where(path);
  if (Result<fs::path> inside = project_path(folder, path); !inside) return fail(where + ": " + inside.error().message);
  Result<std::string> text = read_project_text(folder, path);
  if (!text) return fail(where + ": " + text.error().message);
  if (check) {
    if (Result<SceneFile> read = SceneFile::from_text(*text); !read) return fail(where + ": " + read.error().message);
  }
  return text;
}

}  // namespace

void Game::load_project(engine::Engine& engine, engine::MainExchange& exchange) {
  // The manifest and the start scene are read before anything starts over.
  // A reload whose scene cannot be read (deleted, half written, a folder
  // gone) would leave the world's entities without their scripts and
  // variables, and the next save would write them away: such a reload
  // changes nothing. Only the first load goes on without its scene.
  std::optional<Result<Manifest>> fresh;
  std::optional<Result<std::string>> start_scene;
  if (!no_manifest) {
    fresh = read_manifest(folder);
    const Manifest& next = *fresh ? **fresh : manifest;
    start_scene = read_scene_text(folder, next.scene.value_or(std::string(kDefaultScene)), project_loaded);
    if (!*start_scene && project_loaded) {
      // The errors shown are this reload's, so a repeated failure shows again.
      script_host.recent_errors.clear();
      if (!*fresh) report_error(fresh->error().message);
      return report_error(start_scene->error().message +
                          "; the project was not reloaded, and the game goes on as it was until the scene reads again");
    }
  }
  project_loaded = true;
  // The engine works in this project.
  engine.project_root = folder.string();
  // A player's run keeps its textures within what the machine can hold.
  if (player_mode) engine.assets.texture_limit = player_texture_memory_limit();
  // A playing sequence ends as "stopped".
  end_sequence(engine);
  // The script host starts over: no scripts, no shared tables, and the
  // recent errors emptied so that a repeated error shows again.
  script_host.recent_errors.clear();
  script_host.scripts.clear();
  script_host.game_this = script_host.vm.new_table();
  if (auto env = make_script_env(script_host.vm, std::nullopt)) script_host.eval_env = *env;
  script_host.game_started = false;
  script_host.game_failed = false;
  script_host.game_script.reset();
  {
    HostRecord& record = host_record(script_host.vm);
    record.entity_tables.write()->clear();
    record.data_row_cache.write()->clear();
    record.env_base.write()->reset();
  }
  // The script state's per-game data is that of a new game.
  {
    auto state = script_host.state->write();
    state->ui_lines.clear();
    state->buttons.clear();
    state->title.reset();
    state->entity_scripts.clear();
    state->purchase_events.clear();
    // A new game has no items, no quest progress and no running dialogue;
    // the definitions stay for their loaders' keep-the-last-good rule.
    state->inventory = {};
    state->quests.runs.clear();
    state->quests.pending_events.clear();
    state->quests.last_events.clear();
    state->story.active.reset();
    state->reported_keys.clear();
  }
  // A folder without a manifest loads nothing more.
  if (no_manifest) return;
  // The manifest again; the last good one stays when it cannot be read.
  if (*fresh) {
    manifest = std::move(**fresh);
  } else {
    report_error(fresh->error().message);
  }
  // Its load checks.
  for (std::string& problem : manifest_load_problems(manifest, folder)) report_error(std::move(problem));
  // The start scene, the saves folder and the network policy.
  scene_path = manifest.scene.value_or(std::string(kDefaultScene));
  const fs::path saves = game_saves_dir(*this);
  PolicyChoice policy = net_policy_for(manifest, player_mode);
  for (std::string& message : policy.messages) report_error(std::move(message));
  net_policy = policy.policy;
  // The relay's own copy, which its address checks and hosting read.
  engine.net.policy = policy.policy;
  {
    auto state = script_host.state->write();
    state->saves = SaveStore(saves);
    state->net_policy = std::move(policy.policy);
  }
  // The player's settings; the old store keeps what it had not saved.
  if (read_player_settings) {
    PlayerSettings::Loaded loaded = PlayerSettings::load(player_settings_path(folder, saves_folder));
    PlayerSettings old;
    {
      auto state = script_host.state->write();
      if (!loaded.read) print_game_line(*state, loaded.read.error().message);
      old = std::exchange(state->settings, std::move(loaded.settings));
    }
    // A setting that cannot be written is said, not lost without a word.
    if (Status saved = PlayerSettings::save(old); !saved) report_error(saved.error().message);
  }
  // The volumes.
  for (std::string_view bus : {"master", "music", "sfx", "voice", "ui"})
    apply_setting(engine, exchange, "volume." + std::string(bus));
  // The content, each kind after the kinds its checks read.
  for (ChangeKind kind : load_order()) {
    const KindRow* row = kind_row(kind);
    if (row->loads_with_project) row->load(KindLoad{*this, engine, exchange, {}, true});
  }
  // The extensions' library scripts.
  for (std::string& problem : load_library_scripts(script_host, folder)) report_error(std::move(problem));
  if (std::optional<luau::Value> base = *host_record(script_host.vm).env_base.read()) {
    // Evaluated code sees the libraries as game scripts do.
    if (auto env = make_script_env(script_host.vm, base)) script_host.eval_env = *env;
  }
  // The game's scripts, in path order.
  for (const fs::path& file : list_content_files(folder / "scripts", "luau")) load_script(relative_slash_path(folder, file));
  // The main script.
  const std::string main = slash_path(manifest.script.value_or(std::string(kDefaultScript)));
  if (script_host.find_script(main)) {
    script_host.game_script = main;
  } else if (manifest.script) {
    struct stat st {};
    if (::stat((folder / main).c_str(), &st) != 0) report_error("game.json: script " + quote(main) + " not found");
  }
  // The start scene, as read at the start.
  if (*start_scene) {
    apply_scene_text(engine, std::string(scene_path), **start_scene, false);
  } else {
    report_error(start_scene->error().message);
  }
  // One that did not load is the scene in force all the same: the world
  // made in its place autosaves where the scene's own edits do, and the
  // reload that reads it at last offers that work back.
  if (scene.scene_path.empty()) {
    scene.scene_path = scene_path;
    scene.unread = true;
  }
}

void Game::load_scene(engine::Engine& engine, std::string_view path, bool switching) {
  Result<std::string> text = read_scene_text(folder, path, false);
  if (!text) return report_error(text.error().message);
  apply_scene_text(engine, path, *text, switching);
}

void Game::apply_scene_text(engine::Engine& engine, std::string_view path, std::string_view text, bool switching) {
  if (Status applied = apply_scene(scene, *this, engine, path, text, {.force_camera = switching}); !applied)
    return report_error(applied.error().message);
  note_scene_on_disk(engine);
}

void Game::load_script(std::string_view path) {
  const std::string where(path);
  if (Result<fs::path> inside = project_path(folder, path); !inside) {
    report_error(where + ": " + inside.error().message);
    return;
  }
  Result<std::string> source = read_project_text(folder, path);
  if (!source) {
    report_error(where + ": " + source.error().message);
    return;
  }
  if (Status loaded = instrument_chunk(script_host, path, *source); !loaded) report_error(loaded.error().message);
}

namespace {
constexpr std::string_view kProjectFiles[] = {"game.json"};
// Below extensions/ only the manifests and the library scripts count.
constexpr std::string_view kExtensionFileEndings[] = {".luau", "/extension.json"};
constexpr FolderClaim kProjectFolders[] = {{"scenes"}, {"extensions", kExtensionFileEndings}};
}  // namespace

// The manifest, the scenes and the extensions reach everything, so a change
// to one of them loads the whole project again.
extern const KindRow kProjectRow{
    .kind = ChangeKind::Project,
    .name = "project",
    .files = kProjectFiles,
    .folders = kProjectFolders,
    .loads_with_project = false,
    .line = "Reloading project",
    .load = [](const KindLoad& l) { l.game.load_project(l.engine, l.exchange); },
};

}  // namespace hv::play

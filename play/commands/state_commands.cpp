/*
 * Answers the commands that report on a running game or reset parts of it, as JSON replies. The
 * reports gather from the script host, the game's maps and the engine; of these, only errors can
 * also change what it reads, by emptying the ring. Reload loads the project again from disk and
 * carries the editor's unsaved world across that load. The api command needs no game at all and
 * searches the script reference.
 */
#include "play/commands/state_commands.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "play/commands/text_fold.h"
#include "engine/commands/world_commands.h"
#include "engine/core/engine.h"
#include "platform/text/white_space.h"
#include "play/script/value_json.h"
#include "play/script/api_reference.h"

namespace hv::play {

using engine::EngineCommandResult;

namespace {

// Indexed by the numeric value of an ApiEntry's kind in run_api_command, so the order here must
// follow that enum.
constexpr std::string_view kApiKinds[] = {"function", "method", "property"};

template <typename Texts>
json::Value texts_json(const Texts& texts) {
  json::Value out = json::Value::array();
  for (const auto& t : texts) out.push_back(std::string(t));
  return out;
}

}  // namespace

EngineCommandResult run_errors_command(Game& game, const json::Value& args) {
  std::deque<std::string>& ring = game.script_host.recent_errors;
  // The reply is copied out before the ring is cleared, so the call that clears the errors still
  // returns them. Only a boolean true clears.
  json::Value out = texts_json(ring);
  const json::Value* clear = args.is_object() ? args.find("clear") : nullptr;
  if (clear && clear->is_bool() && clear->as_bool()) ring.clear();
  return EngineCommandResult::reply(std::move(out));
}

EngineCommandResult run_log_command(Game& game, const json::Value& args) {
  size_t lines = 50;
  const json::Value* n = args.is_object() ? args.find("lines") : nullptr;
  if (n && n->kind() == json::Kind::PosInt) lines = static_cast<size_t>(n->number().u);
  // Held until the reply is built, because `printed` refers into the state it gives access to.
  const auto state = game.script_host.state->read();
  const std::deque<std::string>& printed = state->printed_lines;
  const size_t skip = printed.size() > lines ? printed.size() - lines : 0;
  json::Value out = json::Value::array();
  for (size_t i = skip; i < printed.size(); ++i) out.push_back(printed[i]);
  return EngineCommandResult::reply(std::move(out));
}

EngineCommandResult run_project_command(Game& game, engine::Engine& engine) {
  std::vector<std::string> scripts;
  for (const auto& [name, script] : game.script_host.scripts) scripts.push_back(name);
  std::sort(scripts.begin(), scripts.end());
  std::vector<std::string> models;
  for (const auto& [name, file] : game.model_maps.files) models.push_back(name);  // a sorted map
  const json::Value assets = engine::materials_report(engine);
  // A member the engine's report lacks becomes null, so the reply has the same keys either way.
  const auto asset = [&](std::string_view member) {
    const json::Value* v = assets.find(member);
    return v ? *v : json::Value();
  };
  json::Value out = json::Value::object();
  out.set("root", game.folder.string());
  out.set("title", game.manifest.title ? json::Value(*game.manifest.title) : json::Value());
  out.set("scene", game.scene.scene_path.empty() ? game.scene_path : game.scene.scene_path);
  out.set("game_script", game.script_host.game_script ? json::Value(*game.script_host.game_script) : json::Value());
  out.set("scripts", texts_json(scripts));
  out.set("models", texts_json(models));
  out.set("gltf_models", texts_json(game.model_list));
  out.set("textures", asset("textures"));
  out.set("materials", asset("materials"));
  out.set("animated_models", asset("animated_models"));
  out.set("sounds", texts_json(game.sound_names));
  out.set("game_state", lua_to_json(game.script_host.vm, game.script_host.game_this));
  out.set("errors", game.script_host.recent_errors.size());
  return EngineCommandResult::reply(std::move(out));
}

EngineCommandResult run_reload_command(Game& game, engine::Engine& engine, engine::MainExchange& exchange) {
  // The editor's unsaved edits go to the autosave first, as when a change
  // on disk reloads the project, so that the editor offers them back.
  const std::optional<UnsavedWorld> unsaved = game.unsaved_world(engine, Change{ChangeKind::Project, {}});
  // Must come after the unsaved world is read from the engine and before it is kept again below.
  // Script errors do not fail the command; they are listed in the reply.
  game.load_project(engine, exchange);
  // The files just read are the snapshot, so the next poll reloads nothing.
  game.refresh_watch_snapshot(game.scene);
  if (unsaved) game.keep_unsaved_world(engine, *unsaved);
  json::Value out = json::Value::object();
  out.set("entities", engine.entities.size());
  out.set("errors", texts_json(game.script_host.recent_errors));
  return EngineCommandResult::reply(std::move(out));
}

// A filter that is absent or not text lists the whole reference. A text is split at '|' into
// lower-case terms, and an entry stays when its name contains at least one: "Ray| move" keeps
// names holding "ray" or "move".
EngineCommandResult run_api_command(const json::Value* filter) {
  std::vector<std::string> terms;
  const bool filtered = filter && filter->is_string();
  if (filtered) {
    std::string_view rest = filter->as_string();
    while (true) {
      const size_t bar = rest.find('|');
      std::string term = lower_unicode(hv::trim_white_space(rest.substr(0, bar)));
      if (!term.empty()) terms.push_back(std::move(term));
      // The last term has no bar after it. Leaving here matters, since npos + 1 wraps to 0 and the
      // loop would never advance.
      if (bar == std::string_view::npos) break;
      rest.remove_prefix(bar + 1);
    }
    // Reached by a filter such as " | ", whose terms are all empty once trimmed.
    if (terms.empty()) return EngineCommandResult::failed("filter needs at least one name, like \"mouse_ray|move_to\"");
  }
  json::Value functions = json::Value::array();
  for (const ApiEntry& e : api_reference()) {
    if (filtered) {
      const std::string name = lower_unicode(e.name);
      if (std::none_of(terms.begin(), terms.end(),
                       [&](const std::string& t) { return name.find(t) != std::string::npos; }))
        continue;
    }
    json::Value entry = json::Value::object();
    entry.set("name", std::string(e.name));
    entry.set("signature", std::string(e.signature));
    entry.set("about", std::string(e.description));
    entry.set("kind", std::string(kApiKinds[static_cast<size_t>(e.kind)]));
    functions.push_back(std::move(entry));
  }
  json::Value out = json::Value::object();
  out.set("functions", std::move(functions));
  if (!filtered) out.set("keywords", texts_json(kScriptKeywords));
  return EngineCommandResult::reply(std::move(out));
}

void clear_game_cells(Game& game) {
  CellStreaming& cells = game.scene.cell_state;
  // The settings are moved out first because the assignment below resets the whole state, and
  // `stopped` is set last for the same reason.
  std::optional<CellsDesc> settings = std::move(cells.settings);
  cells = CellStreaming{};
  cells.settings = std::move(settings);
  cells.stopped = true;
}

}  // namespace hv::play

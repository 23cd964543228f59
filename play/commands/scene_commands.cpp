#include "play/commands/scene_commands.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "play/cells/cells_command.h"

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

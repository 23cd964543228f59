// The input loader: input.json into the action map, the player's saved
// bindings on top.

#include "engine/core/engine.h"
#include "play/files/input_load.h"
#include "play/game/game.h"
#include "play/game/kind_registry.h"
#include "platform/fs/inside.h"
#include "play/script/game_lines.h"

namespace hv::play {

void Game::load_input_map(engine::Engine& engine) {
  // The resolved path is not used further; the check is there for its error. On failure the
  // function ends before load_input is called, so the action map keeps the bindings it had.
  if (Result<std::filesystem::path> path = project_path(folder, "input.json"); !path) {
    report_error(path.error().message);
    return;
  }
  std::vector<std::string> skipped;
  {
    // The block ends the read access before write() below asks for the same state; `skipped` lies
    // outside it to carry the lines across.
    auto state = script_host.state->read();
    InputLoad loaded = load_input(folder, engine.input.action_map, state->settings);
    // A failed read is reported but does not end the load: skipped bindings are still taken and
    // printed.
    if (!loaded.read) report_error(std::move(loaded.read.error().message));
    skipped = std::move(loaded.skipped_bindings);
  }
  auto state = script_host.state->write();
  for (const std::string& line : skipped) print_game_line(*state, line);
}

namespace {
constexpr std::string_view kInputBindingsFiles[] = {"input.json"};
}  // namespace

extern const KindRow kInputBindingsRow{
    .kind = ChangeKind::InputBindings,
    .name = "input bindings",
    .files = kInputBindingsFiles,
    .line = "Reloading input bindings",
    .load = [](const KindLoad& l) { l.game.load_input_map(l.engine); },
};

}  // namespace hv::play

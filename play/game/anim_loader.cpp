// The animation graph loader: anims/ files into the engine's graph table.

#include "engine/anim/anim_def.h"
#include "engine/anim/anim_instance.h"
#include "engine/anim/anim_state.h"
#include "engine/core/engine.h"
#include "play/game/content_frame.h"
#include "play/game/game.h"
#include "play/game/kind_registry.h"
#include "play/project_files/data_bundle.h"

namespace hv::play {

void Game::load_anims(engine::Engine& engine) {
  const engine::GraphMap& old = engine.anim.graphs;
  DataBundle bundle = load_data_bundle(folder, "anims", list_content_files(folder / "anims", "json"));
  std::vector<std::string> errors = std::move(bundle.errors);
  engine::GraphMap graphs;
  for (const ContentEntry& entry : bundle.entries) {
    std::optional<std::string> failure;
    if (!entry.text) {
      failure = entry.text.error().message;
    } else if (Result<engine::AnimDef> graph = engine::load_anim_defs(entry.file_label, *entry.text); !graph) {
      failure = graph.error().message;
    } else {
      graphs.insert_or_assign(entry.asset_name, std::make_shared<const engine::AnimDef>(std::move(*graph)));
    }
    if (!failure) continue;
    // A running graph is never swapped for a broken one.
    if (auto kept = old.find(entry.asset_name); kept != old.end()) graphs.insert_or_assign(kept->first, kept->second);
    errors.push_back(std::move(*failure));
  }
  for (std::string& error : errors) report_error(std::move(error));
  engine.anim.graphs = std::move(graphs);
}

namespace {
constexpr FolderClaim kAnimationGraphsFolders[] = {{"anims"}};
}  // namespace

extern const KindRow kAnimationGraphsRow{
    .kind = ChangeKind::AnimationGraphs,
    .name = "animation graphs",
    .folders = kAnimationGraphsFolders,
    .line = "Reloading animation graphs",
    .load = [](const KindLoad& l) { l.game.load_anims(l.engine); },
};

}  // namespace hv::play

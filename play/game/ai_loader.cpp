// The AI loader: ai/ files and ai.json, each definition's names checked
// against the stats, effects, emitters and sounds loaded before it.

#include "engine/ai/ai_read.h"
#include "engine/core/ai_names.h"
#include "engine/core/engine.h"
#include "play/game/content_frame.h"
#include "play/game/game.h"
#include "play/game/kind_registry.h"
#include "play/project_files/data_bundle.h"
#include "play/project_files/json_position.h"

namespace hv::play {

void Game::load_ai(engine::Engine& engine) {
  const engine::AiKnownNames known = engine::ai_known_names(engine);

  const auto& old = engine.ai.defs;
  DataBundle bundle = load_data_bundle(folder, "ai", list_content_files(folder / "ai", "json"));
  std::vector<std::string> errors = std::move(bundle.errors);
  std::map<std::string, engine::SharedAiDef> defs;
  for (const ContentEntry& entry : bundle.entries) {
    std::optional<std::string> failure;
    if (!entry.text) {
      failure = entry.text.error().message;
    } else if (auto def = engine::read_ai_defs(entry.file_label, *entry.text); !def) {
      failure = def.error().text();
    } else if (Status named = engine::check_ai_names(*def, known); !named) {
      failure = entry.file_label + ": " + named.error().message;
    } else {
      defs.insert_or_assign(entry.asset_name, std::make_shared<const engine::AiDef>(std::move(*def)));
    }
    if (!failure) continue;
    if (entry.from_bundle) failure = strip_json_position(*failure);
    // A definition whose file now fails keeps running its last good version.
    if (auto kept = old.find(entry.asset_name); kept != old.end()) defs.insert_or_assign(kept->first, kept->second);
    errors.push_back(std::move(*failure));
  }
  for (std::string& error : errors) report_error(std::move(error));
  engine.ai.defs = std::move(defs);
}

namespace {
constexpr std::string_view kAiFiles[] = {"ai.json"};
constexpr FolderClaim kAiFolders[] = {{"ai"}};
// Each definition's names are checked against these.
constexpr ChangeKind kAiNeeds[] = {ChangeKind::Sounds, ChangeKind::StatsAndEffects, ChangeKind::Particles};
}  // namespace

extern const KindRow kAiRow{
    .kind = ChangeKind::Ai,
    .name = "AI",
    .files = kAiFiles,
    .folders = kAiFolders,
    .line = "Reloading AI",
    .load = [](const KindLoad& l) { l.game.load_ai(l.engine); },
    .needs = kAiNeeds,
};

}  // namespace hv::play

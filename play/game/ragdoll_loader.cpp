// The ragdoll loader: ragdolls/ files (there is no bundle file) into the
// script state, and the built-in humanoid when the project defines none.

#include <memory>

#include "play/files/ragdoll_file.h"
#include "play/game/content_frame.h"
#include "play/game/game.h"
#include "play/game/kind_registry.h"
#include "play/project_files/data_bundle.h"

namespace hv::play {

void Game::load_ragdolls() {
  DataBundle bundle = load_data_bundle(folder, "ragdolls", list_content_files(folder / "ragdolls", "json"));
  std::vector<std::string> errors = std::move(bundle.errors);
  RagdollMap ragdolls;
  for (const ContentEntry& entry : bundle.entries) {
    std::optional<std::string> failure;
    if (!entry.text) {
      failure = entry.text.error().message;
    } else if (Result<RagdollDef> def = load_ragdoll_file(entry.file_label, *entry.text); !def) {
      failure = def.error().message;
    } else {
      ragdolls.insert_or_assign(entry.asset_name, std::make_shared<const RagdollDef>(std::move(*def)));
    }
    if (!failure) continue;
    // A broken file never takes away a ragdoll that loaded before.
    {
      auto state = script_host.state->read();
      if (auto kept = state->ragdolls.find(entry.asset_name); kept != state->ragdolls.end())
        ragdolls.insert_or_assign(kept->first, kept->second);
    }
    errors.push_back(std::move(*failure));
  }
  for (std::string& error : errors) report_error(std::move(error));
  if (!ragdolls.contains("humanoid")) {
    // The built-in text always reads; its tests hold it to that.
    if (Result<RagdollDef> humanoid = load_ragdoll_file("humanoid", humanoid_ragdoll_text()))
      ragdolls.emplace("humanoid", std::make_shared<const RagdollDef>(std::move(*humanoid)));
  }
  script_host.state->write()->ragdolls = std::move(ragdolls);
}

namespace {
constexpr FolderClaim kRagdollsFolders[] = {{"ragdolls"}};
}  // namespace

extern const KindRow kRagdollsRow{
    .kind = ChangeKind::Ragdolls,
    .name = "ragdolls",
    .folders = kRagdollsFolders,
    .line = "Reloading ragdolls",
    .load = [](const KindLoad& l) { l.game.load_ragdolls(); },
};

}  // namespace hv::play

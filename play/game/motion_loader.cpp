// The motion loader: motions/ files into the engine's motion clips.

#include <memory>

#include "engine/anim/motion.h"
#include "engine/core/engine.h"
#include "play/game/content_frame.h"
#include "play/game/game.h"
#include "play/game/kind_registry.h"
#include "play/project_files/data_bundle.h"

namespace hv::play {

void Game::load_motions(engine::Engine& engine) {
  const auto& old = engine.motion.clips;
  std::map<std::string, std::shared_ptr<const engine::MotionDef>> clips;
  // Each file is read and reported in turn, so a broken clip is said before
  // the files after it are touched.
  for (const std::filesystem::path& file : list_content_files(folder / "motions", "json")) {
    const ContentEntry entry = read_content_file(folder, "motions", file);
    Result<engine::MotionDef> def =
        entry.text ? engine::parse_motion_def(entry.file_label, *entry.text)
                   : Result<engine::MotionDef>(std::unexpected(entry.text.error()));
    if (def) {
      clips.insert_or_assign(entry.asset_name, std::make_shared<const engine::MotionDef>(std::move(*def)));
      continue;
    }
    // A clip whose file now fails keeps playing its last good version.
    if (auto kept = old.find(entry.asset_name); kept != old.end()) clips.insert_or_assign(kept->first, kept->second);
    report_error(def.error().message);
  }
  engine.motion.clips = std::move(clips);
}

namespace {
constexpr FolderClaim kMotionsFolders[] = {{"motions"}};
}  // namespace

extern const KindRow kMotionsRow{
    .kind = ChangeKind::Motions,
    .name = "motions",
    .folders = kMotionsFolders,
    .line = "Reloading motions",
    .load = [](const KindLoad& l) { l.game.load_motions(l.engine); },
};

}  // namespace hv::play

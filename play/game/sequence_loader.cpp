// The sequence loader: sequences/*.json into the game's sequence player,
// published at once so that scripts check names against the new set.

#include <algorithm>

#include "platform/fs/files.h"
#include "play/game/game.h"
#include "play/game/kind_registry.h"
#include "play/game/sequence_playback.h"

namespace hv::play {

namespace {
// 2u << 20 is 2,097,152, passed to read_file as the limit for each sequence file.
constexpr std::size_t kSequenceFileLimit = 2u << 20;
constexpr FolderClaim kSequencesFolders[] = {{"sequences"}};
}  // namespace

void load_sequences(SequencePlayer& player, const std::filesystem::path& folder, const SequencePlayer::Report& report) {
  namespace fs = std::filesystem;
  // The new set is built aside so that the player's current one can still be searched when a file
  // fails. Names that never get into `loaded` vanish with the move at the end.
  SequenceMap loaded;
  std::error_code ec;
  std::vector<fs::path> files;
  // With the error code passed, a folder that can't be opened gives an empty range instead of an
  // exception, so the player ends up with no sequences.
  for (const fs::directory_entry& e : fs::directory_iterator(folder / "sequences", ec)) {
    if (e.path().extension() == ".json" && e.is_regular_file(ec)) files.push_back(e.path());
  }
  // Directory order is unspecified; sorting makes the reports come in the same order each time.
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    const std::string name = file.stem().string();
    const std::string label = "sequences/" + name + ".json";
    Result<SequenceDef> def = [&]() -> Result<SequenceDef> {
      Result<std::string> text = read_file(file, kSequenceFileLimit);
      if (!text) return fail(label + ": " + text.error().message);
      return SequenceDef::from_text(label, *text);
    }();
    if (def) {
      // Replacing the map entry doesn't disturb a running playback, which holds its own shared
      // pointer to the definition it started with.
      loaded[name] = std::make_shared<const SequenceDef>(std::move(*def));
      continue;
    }
    report(def.error().message);
    if (auto old = player.sequences.find(name); old != player.sequences.end()) loaded[name] = old->second;
  }
  player.sequences = std::move(loaded);
}

extern const KindRow kSequencesRow{
    .kind = ChangeKind::Sequences,
    .name = "sequences",
    .folders = kSequencesFolders,
    .line = "Reloading sequences",
    .load =
        [](const KindLoad& l) {
          Game& game = l.game;
          load_sequences(game.sequence_player, game.folder, [&game](std::string m) { game.report_error(std::move(m)); });
          game.sequence_player.publish(game.script_host.state->write()->sequences);
        },
};

}  // namespace hv::play

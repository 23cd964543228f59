// The sound loader: synthesized sounds from their descriptions, then
// recorded sounds, extension by extension; a later sound of a name wins.

#include <algorithm>

#include "audio/engine/sound_file.h"
#include "audio/engine/synth_sound.h"
#include "audio/synth/synth_desc.h"
#include "engine/core/engine.h"
#include "platform/text/utf8.h"
#include "play/files/entry_errors.h"
#include "play/game/content_frame.h"
#include "play/game/game.h"
#include "play/game/kind_registry.h"
#include "play/project_files/data_bundle.h"
#include "play/project_files/json_position.h"
#include "play/project_files/project_path.h"

namespace hv::play {

namespace fs = std::filesystem;

void Game::load_sounds(engine::Engine& engine) {
  // The list is rebuilt from the sounds that load in this pass; a failed one adds no name.
  sound_names.clear();
  DataBundle bundle = load_data_bundle(folder, "sounds", list_content_files(folder / "sounds", "json"));
  for (std::string& error : bundle.errors) report_error(std::move(error));
  for (const ContentEntry& entry : bundle.entries) {
    // An entry can carry an error in place of its text. It is reported and the remaining entries
    // still load.
    if (!entry.text) {
      report_error(entry.text.error().message);
      continue;
    }
    Result<audio::SynthDesc> desc = audio::SynthDesc::from_text(*entry.text);
    if (!desc) {
      report_error(entry_read_error(entry.file_label, entry.from_bundle, desc.error().message));
      continue;
    }
    // Rendered under the file stem, the same naming the recordings below use, which is why a
    // description and a recording can meet under one name.
    if (auto made = audio::render_synth(engine.audio, entry.file_stem, *desc); !made) {
      const std::string text = entry.file_label + ": " + made.error().message();
      report_error(entry.from_bundle ? strip_json_position(text) : text);
      continue;
    }
    sound_names.push_back(entry.file_stem);
  }
  // The order decides between recordings of one name: with hit.wav and hit.flac, the flac is
  // decoded last.
  for (std::string_view extension : {"wav", "ogg", "mp3", "flac"}) {
    for (const fs::path& file : list_content_files(folder / "sounds", extension)) {
      const std::string name = lossy_utf8(file.stem().string());
      if (auto decoded = audio::decode_sound_file(engine.audio, name, file); !decoded) {
        report_error(relative_slash_path(folder, file) + ": " + decoded.error().message());
        continue;
      }
      sound_names.push_back(name);
    }
  }
  // A name given by a description and by a recording is one sound.
  std::sort(sound_names.begin(), sound_names.end());
  // unique removes only neighbouring duplicates, hence the sort first: hit, jump, hit becomes hit,
  // hit, jump and then hit, jump.
  sound_names.erase(std::unique(sound_names.begin(), sound_names.end()), sound_names.end());
}

namespace {
constexpr std::string_view kSoundsFiles[] = {"sounds.json"};
constexpr FolderClaim kSoundsFolders[] = {{"sounds"}};
}  // namespace

// The load hands over no changed path, so one reload goes through all descriptions and recordings
// again.
extern const KindRow kSoundsRow{
    .kind = ChangeKind::Sounds,
    .name = "sounds",
    .files = kSoundsFiles,
    .folders = kSoundsFolders,
    .line = "Reloading sounds",
    .load = [](const KindLoad& l) { l.game.load_sounds(l.engine); },
};

}  // namespace hv::play

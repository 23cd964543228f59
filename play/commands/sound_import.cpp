/*
 * Brings a sound file from disk into the project and makes it playable at once, and lists public
 * places to find recordings. An import finds the source, checks its type, name and size, reads it
 * whole and writes it under sounds/ with a backup of what it replaces; those checks all pass
 * before anything is written. The audio engine then decodes the project's copy, not the source. A
 * copy that does not decode stays in the project, and the failure goes to the script host's
 * errors.
 */
#include "platform/text/ascii_case.h"
#include "play/commands/sound_import.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "audio/engine/sound_file.h"
#include "engine/core/engine.h"
#include "json/value/value.h"
#include "platform/fs/files.h"
#include "platform/fs/inside.h"
#include "platform/text/ascii_space.h"
#include "platform/text/utf8.h"
#include "play/commands/text_fold.h"
#include "play/game/game.h"
#include "play/project_files/asset_name.h"
#include "platform/fs/project_backup.h"

namespace hv::play {
namespace {

namespace fs = std::filesystem;

// Lower case and without the dot, the form import_sound_command gives the source's extension
// before looking it up here.
constexpr std::array<std::string_view, 4> kSoundExtensions = {"wav", "ogg", "mp3", "flac"};

// The source file: an absolute path as it is; a relative one inside the
// project when something that is not a folder is there, else against the
// working folder.
Result<fs::path> find_source(const Game& game, const std::string& path) {
  const fs::path given(path);
  if (given.is_absolute()) return given;
  // A path that project_path refuses is no error yet; it is tried against the working folder
  // instead.
  if (Result<fs::path> inside = project_path(game.folder, path); inside) {
    std::error_code ec;
    const fs::file_status st = fs::status(*inside, ec);
    // A folder of that name in the project does not hide a file at the same relative path in the
    // working folder.
    if (!ec && fs::exists(st) && !fs::is_directory(st)) return *inside;
  }
  std::error_code ec;
  fs::path absolute = fs::absolute(given, ec);
  if (ec) return fail(path + ": " + ec.message());
  // Making a path absolute does not check that anything is there; the caller does that for every
  // source.
  return absolute;
}

}  // namespace

Result<json::Value> import_sound_command(Game& game, engine::Engine& engine, const json::Value& args) {
  if (game.player_mode) return fail("import_sound does not run in a player build");
  // A blank url counts as none, so a request that sends "url": "" along with a path still imports.
  if (const json::Value* url = args.find("url"); url && url->is_string() && !trim_ascii_space(url->as_string()).empty())
    return fail("url download is not supported; download the file locally, then import_sound with path");
  const json::Value* path_arg = args.find("path");
  if (!path_arg || !path_arg->is_string())
    return fail("give \"path\" to a wav, ogg, mp3 or flac file (download first; url is not supported)");
  // Kept as the caller typed it, for the error messages; the trimmed copy below is what gets
  // looked up.
  const std::string written(path_arg->as_string());
  const std::string path(trim_ascii_space(written));
  if (path.empty()) return fail("give \"path\"");

  Result<fs::path> source = find_source(game, path);
  if (!source) return std::unexpected(source.error());
  std::error_code ec;
  const fs::file_status st = fs::status(*source, ec);
  // A missing file may be told by the status alone with no error code set. The ENOENT text then
  // supplies the reason, so the message does not end in a success text.
  if (ec || !fs::exists(st)) return fail(written + ": " + (ec ? ec.message() : std::generic_category().message(ENOENT)));
  if (fs::is_directory(st)) return fail(written + ": not a file");

  std::string extension = lossy_utf8(source->extension().string());
  // Cuts the dot and lowers the case: "Door.WAV" gives "wav". A file without an extension keeps an
  // empty text, which the list below refuses.
  if (!extension.empty()) extension = ascii_lower(extension.substr(1));
  if (std::find(kSoundExtensions.begin(), kSoundExtensions.end(), extension) == kSoundExtensions.end())
    return fail("only wav, ogg, mp3, flac are supported, not " + extension);

  // Without a name the file's own is used: "/tmp/door.wav" becomes "door" and is stored as
  // sounds/door.wav. A stem such as "my door" fails the check below, so that file needs a name
  // given.
  const std::string name = json::string_member(args, "name", lossy_utf8(source->stem().string()));
  if (!is_asset_name(name)) return fail("name must be letters, digits, _ or -");
  const std::string destination = "sounds/" + name + "." + extension;
  // The same destination in two forms: the write takes the path relative to the project, while the
  // decoder is given this full path.
  Result<fs::path> target = project_path(game.folder, destination);
  if (!target) return std::unexpected(target.error());

  // The sound files' own limit, from the size before anything is read.
  const uint64_t size = fs::file_size(*source, ec);
  if (ec) return fail(written + ": " + ec.message());
  // The test is on exact bytes; only the message rounds down to whole MB.
  if (size > audio::kMaxSoundFileBytes)
    return fail(written + ": the file is " + std::to_string(size / audio::kMiB) + " MB; the limit is " +
                std::to_string(audio::kMaxSoundFileBytes / audio::kMiB) + " MB");
  // The whole file is held in memory from here, which is why its size is limited first. Having all
  // the bytes before the write also lets a file already at the destination be imported onto
  // itself.
  Result<std::string> bytes = read_file(*source);
  if (!bytes) return fail(written + ": " + bytes.error().message);
  if (Status copied = write_file_with_backup(game.folder, destination, *bytes); !copied)
    return std::unexpected(copied.error());

  // The name is listed only once the engine has decoded the file, and only if it is not there yet,
  // since importing over an existing sound uses the same name.
  if (auto loaded = audio::decode_sound_file(engine.audio, name, *target); loaded) {
    if (std::find(game.sound_names.begin(), game.sound_names.end(), name) == game.sound_names.end()) {
      game.sound_names.push_back(name);
      std::sort(game.sound_names.begin(), game.sound_names.end());
    }
  } else {
    // Reported but not returned: the copy is already in the project, so the command goes on and
    // answers with its name, path and size.
    game.script_host.report_error(destination + ": " + loaded.error().message());
  }
  // Comes after the write, so the snapshot is taken with the imported file in place.
  game.refresh_watch_snapshot(game.scene);

  json::Value reply = json::Value::object();
  reply.set("name", name);
  reply.set("path", destination);
  reply.set("size", static_cast<uint64_t>(bytes->size()));
  if (const json::Value* hint = args.find("bus_hint"); hint && hint->is_string()) {
    // The hint is only checked and handed back in the reply; nothing here stores it or sets a bus
    // by it.
    const std::string_view h = hint->as_string();
    if (h != "music" && h != "sfx" && h != "ui") return fail("bus_hint must be ui, sfx or music, not " + std::string(h));
    reply.set("bus_hint", *hint);
  }
  return reply;
}

// Answers from a fixed table, without reaching the network or reading the game. The reply keeps
// the table's order.
json::Value sound_libraries() {
  struct Library {
    const char* name;
    const char* url;
    const char* license;
    const char* best_for;
  };
  static constexpr Library kLibraries[] = {
      {"Sonniss Game Audio GDC Bundle", "https://sonniss.com/gameaudiogdc", "Royalty-free, no attribution",
       "Bulk professional WAV when synth is not enough"},
      {"Freesound", "https://freesound.org", "Mixed; filter CC0",
       "One specific recording (creaks, ambience); account to download"},
      {"Pixabay Sound Effects", "https://pixabay.com/sound-effects/", "No attribution",
       "Music and SFX search with commercial use"},
      {"ZapSplat", "https://www.zapsplat.com", "Attribution-free tier; paid without credit",
       "Broad searchable catalog"},
      {"OpenGameArt", "https://opengameart.org", "Per-item", "Game-oriented packs; check each license"},
      {"GameSounds.xyz", "https://gamesounds.xyz", "Public domain / permissive", "Quick directory browsing"},
      {"Incompetech", "https://incompetech.com/music/", "CC-BY", "Background music with attribution"},
      {"Kenney", "https://kenney.nl/assets?q=audio", "CC0",
       "Basic consistent UI clicks when you want a pack, not quality"},
  };
  json::Value list = json::Value::array();
  // Each row becomes an object with the same four keys, so a library is added by adding a row to
  // the table alone.
  for (const Library& l : kLibraries) {
    json::Value row = json::Value::object();
    row.set("name", l.name);
    row.set("url", l.url);
    row.set("license", l.license);
    row.set("best_for", l.best_for);
    list.push_back(std::move(row));
  }
  json::Value reply = json::Value::object();
  // Advice for the caller, sent beside the list so that synthesis is considered before a download.
  reply.set("prefer",
            "generate_sound and generate_music for in-engine SFX and beds; import recordings only when you need a "
            "specific real sample");
  reply.set("libraries", std::move(list));
  return reply;
}

}  // namespace hv::play

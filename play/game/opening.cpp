/*
 * Turns a folder path into a Game that knows its folder but has loaded no content. open_folder
 * hands over to open_project when a game.json file exists, and open_project relies on
 * read_manifest for the checks.
 */
#include "play/game/opening.h"

#include <sys/stat.h>

#include "platform/fs/inside.h"
#include "play/project_files/data_bundle.h"
#include "play/project_files/project_path.h"
#include "play/script/script_path.h"

namespace hv::play {

namespace fs = std::filesystem;

Result<Manifest> read_manifest(const fs::path& folder) {
  // Only the refusal matters here, so the resolved path is dropped; the check has to come before
  // the read.
  if (Result<fs::path> path = project_path(folder, "game.json"); !path) return std::unexpected(path.error());
  const fs::path full = folder / "game.json";
  Result<std::string> text = read_project_text(folder, "game.json");
  if (!text) return fail(full.string() + ": " + text.error().message);
  Result<Manifest> manifest = parse_manifest(*text);
  if (!manifest) return manifest;
  // Keys the manifest leaves out stay empty and are skipped below.
  const std::pair<const char*, std::optional<std::string>> paths[] = {
      {"scene", manifest->scene},
      {"script", manifest->script ? std::optional<std::string>(slash_path(*manifest->script)) : std::nullopt},
      {"icon", manifest->icon},
  };
  for (const auto& [key, value] : paths) {
    if (!value) continue;
    if (Result<fs::path> inside = project_path(folder, *value); !inside)
      return fail(std::string("game.json: ") + key + ": " + inside.error().message);
  }
  if (Status servers = engine::check_manifest_servers(manifest->net.servers); !servers)
    return std::unexpected(servers.error());
  return manifest;
}

Result<Game> open_project(const fs::path& given) {
  const fs::path folder = absolute_by_text(given);
  Result<Manifest> manifest = read_manifest(folder);
  if (!manifest) return std::unexpected(manifest.error());
  Game game(folder);
  // Must precede the next line, which moves the manifest away.
  game.scene_path = manifest->scene.value_or(std::string(kDefaultScene));
  game.manifest = std::move(*manifest);
  return game;
}

Result<Game> open_folder(const fs::path& given) {
  struct stat st {};
  const fs::path manifest = given / "game.json";
  // A folder named game.json does not count as a manifest. A file that fails its checks returns
  // the error and does not fall back to an empty game.
  if (::stat(manifest.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) return open_project(given);
  if (::stat(given.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    Game game(absolute_by_text(given));
    game.no_manifest = true;
    return game;
  }
  return fail(given.string() + " is not a folder");
}

}  // namespace hv::play

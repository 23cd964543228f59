#include "play/export/game_manifest.h"

#include "json/read/read.h"
#include "platform/fs/files.h"

namespace hv::play {
namespace {

constexpr std::size_t kMaxManifestBytes = std::size_t{64} << 20;

}  // namespace

json::Form<ManifestNet> json_form(json::Tag<ManifestNet>) {
  static const auto form = json::record<ManifestNet>("NetPolicy", {
                                                                      {"servers", &ManifestNet::servers},
                                                                      {"lan", &ManifestNet::lan},
                                                                  });
  return form;
}

json::Form<GameManifest> json_form(json::Tag<GameManifest>) {
  static const auto form = json::record<GameManifest>("Manifest", {
                                                                      {"title", &GameManifest::title},
                                                                      {"scene", &GameManifest::scene},
                                                                      {"script", &GameManifest::script},
                                                                      {"window", &GameManifest::window},
                                                                      {"save_version", &GameManifest::save_version},
                                                                      {"language", &GameManifest::language},
                                                                      {"version", &GameManifest::version},
                                                                      {"company", &GameManifest::company},
                                                                      {"copyright", &GameManifest::copyright},
                                                                      {"icon", &GameManifest::icon},
                                                                      {"net", &GameManifest::net},
                                                                  });
  return form;
}

Result<GameManifest> parse_game_manifest(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  auto manifest = json::read_text<GameManifest>(text);
  if (!manifest) return fail("game.json: " + manifest.error().message);
  return manifest;
}

Result<GameManifest> read_game_manifest(const std::filesystem::path& folder) {
  const std::filesystem::path path = folder / "game.json";
  auto text = read_file(path, kMaxManifestBytes + 1);
  if (!text) return fail(path.string() + ": " + text.error().message);
  if (text->size() > kMaxManifestBytes)
    return fail(path.string() + ": the file is larger than " + std::to_string(kMaxManifestBytes >> 20) + " MB");
  return parse_game_manifest(*text);
}

}  // namespace hv::play

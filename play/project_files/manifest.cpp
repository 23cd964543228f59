#include "play/project_files/manifest.h"

#include "json/read/read.h"

namespace hv::play {

json::Form<Manifest> json_form(json::Tag<Manifest>) {
  static const auto form = json::record<Manifest>("Manifest", {
                                                                  {"title", &Manifest::title},
                                                                  {"scene", &Manifest::scene},
                                                                  {"script", &Manifest::script},
                                                                  {"window", &Manifest::window},
                                                                  {"save_version", &Manifest::save_version},
                                                                  {"language", &Manifest::language},
                                                                  {"version", &Manifest::version},
                                                                  {"company", &Manifest::company},
                                                                  {"copyright", &Manifest::copyright},
                                                                  {"icon", &Manifest::icon},
                                                                  {"net", &Manifest::net},
                                                              });
  return form;
}

Result<Manifest> parse_manifest(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  auto manifest = json::read_text<Manifest>(text);
  if (!manifest) return fail("game.json: " + manifest.error().message);
  return manifest;
}

}  // namespace hv::play

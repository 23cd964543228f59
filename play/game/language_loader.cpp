// The language loader: lang/<code>.json files, the default language of the
// manifest and the current language that still exists.

#include "engine/core/engine.h"
#include "engine/lang/language_file.h"
#include "play/game/content_frame.h"
#include "play/game/game.h"
#include "play/game/kind_registry.h"
#include "play/project_files/data_bundle.h"
#include "play/project_files/json_position.h"

namespace hv::play {

void Game::load_languages(engine::Engine& engine) {
  const std::string default_code = manifest.language.value_or("en");
  const std::shared_ptr<const engine::LanguageTexts> old = engine.language.texts;
  DataBundle bundle = load_data_bundle(folder, "lang", list_content_files(folder / "lang", "json"));
  std::vector<std::string> errors = std::move(bundle.errors);
  auto texts = std::make_shared<engine::LanguageTexts>();
  for (const ContentEntry& entry : bundle.entries) {
    std::optional<std::string> failure;
    if (!entry.text) {
      failure = entry.text.error().message;
    } else if (auto language = engine::parse_language_file(entry.file_label, *entry.text)) {
      texts->insert_or_assign(entry.asset_name, std::move(*language));
    } else {
      failure = language.error().text();
    }
    if (!failure) continue;
    if (entry.from_bundle) failure = strip_json_position(*failure);
    // A language whose file now fails keeps its last good texts.
    if (auto kept = old->find(entry.asset_name); kept != old->end()) texts->insert_or_assign(kept->first, kept->second);
    errors.push_back(std::move(*failure));
  }
  for (std::string& error : errors) report_error(std::move(error));
  engine.language.default_code = default_code;
  if (!texts->contains(engine.language.current)) engine.language.current = default_code;
  engine.language.texts = std::move(texts);
  engine.ui.language = engine.language;
}

namespace {
constexpr FolderClaim kTranslationsFolders[] = {{"lang"}};
}  // namespace

extern const KindRow kTranslationsRow{
    .kind = ChangeKind::Translations,
    .name = "translations",
    .folders = kTranslationsFolders,
    .line = "Reloading translations",
    .load =
        [](const KindLoad& l) {
          // A whole load starts from "en" and no languages; a reload keeps
          // the current language while it exists.
          if (l.whole_load) l.engine.language = {};
          l.game.load_languages(l.engine);
        },
};

}  // namespace hv::play

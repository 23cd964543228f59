/*
 * Turns authored text into what the player sees, and changes the language it is shown in.
 * display_text first resolves a leading "@" through translate_key, then fills placeholders from
 * the UI state. The lookup state is shared: ScriptState remembers which missing keys were
 * reported, and the world keeps its language both directly and inside its UI state.
 */
#include "play/script/display_text.h"

#include "engine/core/engine.h"
#include "engine/text/lookup_errors.h"
#include "platform/text/quote.h"

namespace hv::play {
namespace {

// Null for an unknown language as well as an unknown key, so callers fall back the same way. The
// pointer refers into the language's table and an empty text counts as found.
const std::string* text_in(const engine::Language& language, const std::string& code, const std::string& key) {
  const auto table = language.texts->find(code);
  if (table == language.texts->end()) return nullptr;
  const auto text = table->second.find(key);
  return text == table->second.end() ? nullptr : &text->second;
}

}  // namespace

TextSources text_sources(const engine::Engine* world) {
  // Static, because the returned TextSources holds references that must outlive this call.
  static const engine::Language kNewLanguage;
  static const engine::UiState kNewUi;
  if (!world) return {kNewLanguage, kNewUi};
  return {world->language, world->ui};
}

Status switch_language(engine::Engine& world, std::string_view code) {
  const engine::LanguageTexts& texts = *world.language.texts;
  // Checked before anything is written, so an unknown code leaves both language copies as they
  // were.
  if (!texts.contains(std::string(code))) {
    std::vector<std::string> known;
    for (const auto& [loaded, unused] : texts) known.push_back(loaded);
    return fail(engine::error_text(engine::LanguageError{engine::language_error::NoLanguage{std::string(code), known}}));
  }
  world.language.current = std::string(code);
  // Must follow the line above: display_text hands the UI's copy to the placeholders.
  world.ui.language = world.language;
  return {};
}

std::string translate_key(ScriptState& state, const engine::Language& language, std::string_view key) {
  const std::string k(key);
  if (const std::string* t = text_in(language, language.current, k)) return *t;
  if (const std::string* t = text_in(language, language.default_code, k)) return *t;
  // insert reports true the first time a key is added, so a text shown every tick queues one
  // error. The set is keyed by the key alone, so a miss in another language later stays quiet.
  if (state.reported_keys.insert(k).second) {
    const std::string where = language.current == language.default_code
                                  ? "language " + hv::quote(language.default_code)
                                  : "languages " + hv::quote(language.current) + " and " +
                                        hv::quote(language.default_code);
    state.pending_errors.push_back(engine::error_text(engine::LanguageError{engine::language_error::NoTranslation{k, where}}));
  }
  return k;
}

std::string display_text(ScriptState& state, const engine::Language& language, const engine::UiState& ui,
                         std::string_view text) {
  std::string shown(text);
  if (!text.empty() && text.front() == '@') shown = translate_key(state, language, text.substr(1));
  // Filling comes after translation, so placeholders inside a translated text work too.
  const engine::ValueScope scope{&ui.values, nullptr, 0, &ui.language};
  return engine::value_text(scope, shown);
}

}  // namespace hv::play

#pragma once
// The one rule by which dialogue and quest texts are shown: a text that
// begins with "@" is a translation key (the current language, then the
// default one, then the key itself, a missing key reported once), and the
// result's {path} placeholders take values from the UI state.

#include <string>
#include <string_view>

#include "engine/game_ui/ui_state.h"
#include "engine/lang/language.h"
#include "platform/core/result.h"
#include "play/script/script_state.h"

namespace hv::engine {
class Engine;
}

namespace hv::play {

// What texts are shown with: the lent world's languages and UI values, or
// those of a new game when no world is lent.
struct TextSources {
  const engine::Language& language;
  const engine::UiState& ui;
};
TextSources text_sources(const engine::Engine* world);

// Makes `code` the current language of the scripts and of the screens;
// the lookup's "no language" text when no language of that code is loaded.
Status switch_language(engine::Engine& world, std::string_view code);

// The key's text in `language`; the key itself when no language has it,
// queueing "no translation for key ..." in the state's pending errors the
// first time that key misses.
std::string translate_key(ScriptState& state, const engine::Language& language, std::string_view key);

// A file's text as shown: translated when it begins with "@", then its
// placeholders filled from `ui`.
std::string display_text(ScriptState& state, const engine::Language& language, const engine::UiState& ui,
                         std::string_view text);

}  // namespace hv::play

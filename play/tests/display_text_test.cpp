// The display text rule: a leading "@" is a key looked up in the current
// language, then the default one, then kept as the key and reported once;
// placeholders take the UI values after translation.

#include <gtest/gtest.h>

#include "play/script/display_text.h"

namespace hv::play {
namespace {

engine::Language languages(std::string current) {
  engine::Language l;
  l.current = std::move(current);
  l.default_code = "en";
  l.texts = std::make_shared<const engine::LanguageTexts>(engine::LanguageTexts{
      {"en", {{"hello", "Hello"}, {"left", "{wolves} wolves left"}, {"", "empty key"}, {"again", "@hello"}}},
      {"fr", {{"hello", "Bonjour"}}},
  });
  return l;
}

TEST(DisplayText, TranslationThenPlaceholders) {
  engine::UiState ui;
  ASSERT_TRUE(ui.set_path("wolves", json::Value(3)));
  ui.language = languages("en");
  struct Case {
    const char* current;
    const char* text;
    const char* shown;
  };
  const Case cases[] = {
      {"en", "@hello", "Hello"},
      {"fr", "@hello", "Bonjour"},
      {"fr", "@left", "3 wolves left"},  // only in the default language, filled after translation
      {"en", "{wolves} wolves left", "3 wolves left"},
      {"en", "@", "empty key"},
      {"en", "", ""},
      {"en", "plain @hello", "plain @hello"},
      {"en", "@again", "Hello"},  // a translation that is a key is looked up once more
  };
  for (const Case& c : cases) {
    ScriptState state;
    EXPECT_EQ(display_text(state, languages(c.current), ui, c.text), c.shown) << c.current << " " << c.text;
    EXPECT_TRUE(state.pending_errors.empty()) << c.text;
  }
}

TEST(DisplayText, AMissingKeyIsShownAsItselfAndReportedOnce) {
  const engine::UiState ui;
  ScriptState state;
  EXPECT_EQ(display_text(state, languages("en"), ui, "@nope"), "nope");
  EXPECT_EQ(translate_key(state, languages("en"), "nope"), "nope");
  EXPECT_EQ(state.pending_errors, std::vector<std::string>{"no translation for key \"nope\" in language \"en\""});
  EXPECT_EQ(translate_key(state, languages("fr"), "n\"o"), "n\"o");
  EXPECT_EQ(state.pending_errors.back(), "no translation for key \"n\\\"o\" in languages \"fr\" and \"en\"");
  EXPECT_EQ(state.pending_errors.size(), 2u);
}

}  // namespace
}  // namespace hv::play

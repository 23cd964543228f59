// The texts of failed named lookups.

#include <gtest/gtest.h>

#include "engine/text/lookup_errors.h"

namespace hv::engine {
namespace {

TEST(LookupErrors, TextsOfEveryKind) {
  std::vector<std::string> many;
  for (int i = 0; i < 22; ++i) many.push_back("s" + std::to_string(i));
  const std::pair<std::string, std::string> cases[] = {
      {error_text(LanguageError{PlaceMessage{"lang/fr.json", "bad"}}), "lang/fr.json: bad"},
      {error_text(LanguageError{language_error::NoTranslation{"menu.play", "fr"}}),
       "no translation for key \"menu.play\" in fr"},
      {error_text(LanguageError{language_error::NoLanguage{"de", {"en", "fr"}}}), "no language \"de\"; languages: en, fr"},
      {error_text(SaveSlotError{save_slot_error::NoSave{"s\"1", {}}}), "no save \"s\\\"1\"; there are no saves"},
      {error_text(SaveSlotError{save_slot_error::BadSlotName{"a b"}}),
       "bad slot name \"a b\": use 1 to 64 letters, digits, _ or -"},
      {error_text(SaveSlotError{PlaceMessage{"slot1", "unreadable"}}), "slot1: unreadable"},
      {error_text(SaveSlotError{save_slot_error::Newer{"slot1", "save version", 3, 2}}),
       "slot1: save version 3 is newer than this build's 2"},
      {error_text(SaveSlotError{save_slot_error::Migrate{"slot1", "oops"}}), "slot1: migrate_save: oops"},
      {error_text(QuestLookupError{quest_error::NoQuest{"q", {}}}), "no quest \"q\"; there are no quests"},
      {error_text(QuestLookupError{quest_error::NoStage{"q", "s", {"a", "b"}}}), "quest \"q\" has no stage \"s\"; stages: a, b"},
      {error_text(QuestLookupError{quest_error::NoObjective{"q", "o", many}}),
       "quest \"q\" has no objective \"o\"; objectives: s0, s1, s2, s3, s4, s5, s6, s7, s8, s9, s10, s11, s12, s13, "
       "s14, s15, s16, s17, s18, s19 and 2 more"},
      {error_text(QuestLookupError{quest_error::SavedQuests{"broken"}}), "saved quests: broken"},
  };
  for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace hv::engine

#pragma once
// Errors of named lookups (languages, save slots, quests). A name that does not exist is shown quoted,
// followed by the names that do, so a script author or an agent can correct
// the call at once. Data tables, screens and input actions have theirs with
// their systems (table_error.h, screen_error.h, action_error.h).

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace hv::engine {

// A problem at a place (a file label, a slot): "<place>: <message>".
struct PlaceMessage {
  std::string place, message;
};

namespace language_error {
struct NoTranslation {
  std::string key, language;
};
struct NoLanguage {
  std::string code;
  std::vector<std::string> known;
};
}  // namespace language_error
using LanguageError = std::variant<PlaceMessage, language_error::NoTranslation, language_error::NoLanguage>;

namespace save_slot_error {
struct NoSave {
  std::string slot;
  std::vector<std::string> known;
};
struct BadSlotName {
  std::string slot;
};
struct Newer {
  std::string place, what;
  uint64_t found = 0, current = 0;
};
struct Migrate {
  std::string place, message;
};
}  // namespace save_slot_error
using SaveSlotError = std::variant<save_slot_error::NoSave, save_slot_error::BadSlotName, PlaceMessage,
                                   save_slot_error::Newer, save_slot_error::Migrate>;

namespace quest_error {
struct NoQuest {
  std::string quest;
  std::vector<std::string> known;
};
struct NoStage {
  std::string quest, stage;
  std::vector<std::string> known;
};
struct NoObjective {
  std::string quest, objective;
  std::vector<std::string> known;
};
struct SavedQuests {
  std::string message;
};
}  // namespace quest_error
using QuestLookupError =
    std::variant<PlaceMessage, quest_error::NoQuest, quest_error::NoStage, quest_error::NoObjective,
                 quest_error::SavedQuests>;

std::string error_text(const LanguageError& error);
std::string error_text(const SaveSlotError& error);
std::string error_text(const QuestLookupError& error);

}  // namespace hv::engine

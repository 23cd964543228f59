#include "engine/text/lookup_errors.h"

#include "engine/text/name_list.h"
#include "platform/text/quote.h"

namespace hv::engine {
namespace {

template <class... Fs>
struct Overload : Fs... {
  using Fs::operator()...;
};

std::string q(const std::string& text) { return quote(text); }

std::string place_text(const PlaceMessage& e) { return e.place + ": " + e.message; }

}  // namespace

std::string error_text(const LanguageError& error) {
  using namespace language_error;
  return std::visit(Overload{
                        [](const PlaceMessage& e) { return place_text(e); },
                        [](const NoTranslation& e) { return "no translation for key " + q(e.key) + " in " + e.language; },
                        [](const NoLanguage& e) {
                          return "no language " + q(e.code) + "; " + list_names_message("languages", e.known);
                        },
                    },
                    error);
}

std::string error_text(const SaveSlotError& error) {
  using namespace save_slot_error;
  return std::visit(Overload{
                        [](const NoSave& e) { return "no save " + q(e.slot) + "; " + list_names_message("saves", e.known); },
                        [](const BadSlotName& e) {
                          return "bad slot name " + q(e.slot) + ": use 1 to 64 letters, digits, _ or -";
                        },
                        [](const PlaceMessage& e) { return place_text(e); },
                        [](const Newer& e) {
                          return e.place + ": " + e.what + " " + std::to_string(e.found) + " is newer than this build's " +
                                 std::to_string(e.current);
                        },
                        [](const Migrate& e) { return e.place + ": migrate_save: " + e.message; },
                    },
                    error);
}

std::string error_text(const QuestLookupError& error) {
  using namespace quest_error;
  return std::visit(Overload{
                        [](const PlaceMessage& e) { return place_text(e); },
                        [](const NoQuest& e) { return "no quest " + q(e.quest) + "; " + list_names_message("quests", e.known); },
                        [](const NoStage& e) {
                          return "quest " + q(e.quest) + " has no stage " + q(e.stage) + "; " +
                                 list_names_message("stages", e.known);
                        },
                        [](const NoObjective& e) {
                          return "quest " + q(e.quest) + " has no objective " + q(e.objective) + "; " +
                                 list_names_message("objectives", e.known);
                        },
                        [](const SavedQuests& e) { return "saved quests: " + e.message; },
                    },
                    error);
}

}  // namespace hv::engine

// The dialogue and quest loaders, and the check that every translation key
// a screen, a dialogue or a quest uses exists in the default language.

#include "engine/core/engine.h"
#include "engine/game_ui/screen_reader.h"
#include "engine/quests/dialogue_def.h"
#include "engine/quests/quest_def.h"
#include "platform/text/quote.h"
#include "play/game/content_entries.h"
#include "play/game/game.h"
#include "play/game/kind_registry.h"

namespace hv::play {

// Loads the dialogue and quest files into the shared script state, then checks that the
// translation keys in use exist. Both loaders collect into a fresh map while the old one is kept
// aside, so an entry that fails can be carried over, and hand the whole map over once reading is
// done. Errors are gathered along the way and reported afterwards, so one bad file does not stop
// the others. The key check changes nothing and reads what the loaders stored, so its row at the
// end names those kinds as needs, while the loaders' rows claim folders.
void Game::load_dialogues(engine::Engine& engine) {
  std::map<std::string, std::shared_ptr<const Dialogue>> old = script_host.state->read()->story.dialogues;
  std::map<std::string, std::shared_ptr<const Dialogue>> fresh;
  std::vector<std::string> errors = read_content_entries(
      folder, "dialogue",
      [&](const ContentEntry& entry, const std::string& text) -> Status {
        auto def = engine::read_dialogue_defs(entry.file_label, text);
        if (!def) return fail(def.error().text());
        auto built = Story::load_dialogues(script_host.vm, entry.file_label, *def);
        if (!built) return fail(std::move(built.error()));
        fresh.insert_or_assign(entry.asset_name, std::make_shared<const Dialogue>(std::move(*built)));
        return {};
      },
      // A dialogue whose file now fails runs on in its last good version.
      [&](const std::string& name) {
        if (auto kept = old.find(name); kept != old.end()) fresh.insert_or_assign(name, kept->second);
      });
  for (std::string& error : errors) report_error(std::move(error));

  script_host.state->write()->story.replace_dialogues(std::move(fresh), engine.ui);
}

void Game::load_quests() {
  // Definitions are held by value, so this copies each quest, where the dialogue map shares its
  // entries through pointers. The read access ends with this statement and is not held while files
  // are read.
  std::map<std::string, engine::QuestDef> old = script_host.state->read()->quests.definitions;
  std::map<std::string, engine::QuestDef> fresh;
  std::vector<std::string> errors = read_content_entries(
      folder, "quests",
      [&](const ContentEntry& entry, const std::string& text) -> Status {
        // A quest is plain data and needs no script VM, so parsing is the only step that can fail.
        // The early return leaves the name out of the fresh map for the fallback below to fill.
        auto def = engine::read_quest_defs(entry.file_label, text);
        if (!def) return fail(def.error().text());
        fresh.insert_or_assign(entry.asset_name, std::move(*def));
        return {};
      },
      [&](const std::string& name) {
        if (auto kept = old.find(name); kept != old.end()) fresh.insert_or_assign(name, kept->second);
      });
  for (std::string& error : errors) report_error(std::move(error));

  // The names come back as values, so write access ends with this statement and the reports below
  // are made without holding the state.
  std::vector<std::string> dropped = script_host.state->write()->quests.replace_definitions(std::move(fresh));
  for (const std::string& name : dropped)
    report_error("quests/" + name + ".json: progress dropped because the quest or its stage no longer exists");
}

void Game::check_text_keys(const engine::Engine& engine) {
  std::map<std::string, std::shared_ptr<const Dialogue>> dialogues;
  std::map<std::string, engine::QuestDef> quests;
  {
    // Both maps are copied under one read, so they belong to the same state. The block ends that
    // access before the long check starts.
    auto state = script_host.state->read();
    dialogues = state->story.dialogues;
    quests = state->quests.definitions;
  }
  const std::string& language = engine.language.default_code;
  // Stays null when the default language has no texts at all; each key looked up is then reported
  // as missing.
  const std::map<std::string, std::string>* keys = nullptr;
  if (auto it = engine.language.texts->find(language); it != engine.language.texts->end()) keys = &it->second;

  std::vector<std::string> messages;
  // The context brings its own trailing colon and space, so the empty one used for screens leaves
  // no gap in the message.
  auto check = [&](const std::string& file, const std::string& context, const std::string& key) {
    if (keys && keys->contains(key)) return;
    messages.push_back(file + ": " + context + "key " + quote(key) + " is not in lang/" + language + ".json");
  };
  // Only text that starts with @ is a key: "@quest.start" looks up "quest.start", while "Find the
  // well" is shown text and passes unchecked.
  auto check_text = [&](const std::string& file, const std::string& context, std::string_view text) {
    if (text.starts_with('@')) check(file, context, std::string(text.substr(1)));
  };

  for (const auto& [name, screen] : engine.ui.screens) {
    std::vector<std::string> used;
    for (const engine::Widget& panel : screen->panels) engine::lang_keys(panel, used);
    for (const std::string& key : used) check("ui/" + name + ".json", "", key);
  }
  for (const auto& [name, dialogue] : dialogues) {
    const std::string file = "dialogue/" + name + ".json";
    for (const auto& [node_name, node] : dialogue->nodes) {
      // Each key is paired with the name of its node, so that the message can say where in the
      // dialogue it is used.
      std::vector<std::pair<std::string, std::string>> used;
      engine::collect_text_key(used, node_name, node.text);
      if (node.speaker) engine::collect_text_key(used, node_name, *node.speaker);
      for (const engine::DialogueChoice& choice : node.choices) engine::collect_text_key(used, node_name, choice.text);
      for (const auto& [owner, key] : used) check(file, "node " + quote(owner) + ": ", key);
    }
  }
  for (const auto& [name, quest] : quests) {
    const std::string file = "quests/" + name + ".json";
    check_text(file, "title: ", quest.title);
    // The context grows with the depth: a stage's own text is reported under the stage, an
    // objective's under stage and objective. A stage without text is skipped, but its objectives
    // are still checked.
    for (const auto& [stage_id, stage] : quest.stages) {
      const std::string stage_context = "stage " + quote(stage_id);
      if (stage.text) check_text(file, stage_context + ": ", *stage.text);
      for (const auto& [objective_id, objective] : stage.objectives)
        check_text(file, stage_context + ", objective " + quote(objective_id) + ": ", objective.text);
    }
  }
  for (std::string& message : messages) report_error(std::move(message));
}

namespace {
constexpr FolderClaim kDialogueFolders[] = {{"dialogue"}};
constexpr FolderClaim kQuestsFolders[] = {{"quests"}};
// The keys are those of the screens, dialogues and quests, looked up in the
// default language.
constexpr ChangeKind kTextKeysNeeds[] = {ChangeKind::Screens, ChangeKind::Translations, ChangeKind::Dialogue,
                                         ChangeKind::QuestDefinitions};
}  // namespace

// A const object at namespace scope is private to its source file by default; extern lets other
// files link to the row.
extern const KindRow kDialogueRow{
    .kind = ChangeKind::Dialogue,
    .name = "dialogue",
    .folders = kDialogueFolders,
    .line = "Reloading dialogue",
    .load = [](const KindLoad& l) { l.game.load_dialogues(l.engine); },
};

extern const KindRow kQuestsRow{
    .kind = ChangeKind::QuestDefinitions,
    .name = "quests",
    .folders = kQuestsFolders,
    .line = "Reloading quests",
    .load = [](const KindLoad& l) { l.game.load_quests(); },
};

// This row claims no folder and has no reload line, since the check owns no files. Its needs are
// the kinds whose content it reads.
extern const KindRow kTextKeysRow{
    .kind = ChangeKind::TextKeys,
    .name = "translation keys",
    .load = [](const KindLoad& l) { l.game.check_text_keys(l.engine); },
    .needs = kTextKeysNeeds,
};

}  // namespace hv::play

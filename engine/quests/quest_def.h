#pragma once
// Layer 2 of the engine, the quests system: the game's quest files
// (quests/<id>.json), dialogue files (dialogue/<name>.json), the quest log's
// records and the item rules and containers of inventories. It uses no
// other world system.
//
// The reader of one quest file: its stages in id order, each with its
// objectives, checked so that every stage a quest can reach exists.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "json/read/form.h"

namespace hv::engine {

struct QuestObjective {
  std::string text;
  uint32_t count = 1;  // units of progress that complete it, at least 1
  bool operator==(const QuestObjective&) const = default;
};

struct QuestStage {
  std::optional<std::string> text;
  std::map<std::string, QuestObjective> objectives;  // by id, byte order
  std::optional<std::string> next;  // a stage id or "done"; none ends the quest too
  bool operator==(const QuestStage&) const = default;
};

struct QuestDef {
  std::string title;  // "@key" is translated where the quest is shown
  std::string start;
  std::map<std::string, QuestStage> stages;  // by id, byte order
  bool operator==(const QuestDef&) const = default;
};

json::Form<QuestObjective> json_form(json::Tag<QuestObjective>);
json::Form<QuestStage> json_form(json::Tag<QuestStage>);
json::Form<QuestDef> json_form(json::Tag<QuestDef>);

// What went wrong with a quest file: it did not read (the JSON reader's
// message, with its position), or it read but a stage it names is missing
// or an objective can never complete.
struct QuestError {
  enum class Kind : uint8_t { Parse, Invalid };
  Kind kind = Kind::Parse;
  std::string place;  // the file's label
  std::string message;

  // "<place>: <message>"
  std::string text() const;
  bool operator==(const QuestError&) const = default;
};

// One quest file's text into its checked definition; the first problem
// ends the reading. `name` only labels the messages.
std::expected<QuestDef, QuestError> read_quest_defs(std::string_view name, std::string_view text);

}  // namespace hv::engine

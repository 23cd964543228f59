/*
 * Turns the JSON text of one quest file into a QuestDef and refuses definitions whose stages do
 * not link up. The json_form functions give the JSON shape of an objective, a stage and a whole
 * quest, each building on the one before. read_quest_defs first parses with them and then checks
 * what a shape cannot express, so its two kinds of error tell the two steps apart.
 */
#include "engine/quests/quest_def.h"

#include "json/read/read.h"
#include "platform/text/quote.h"

namespace hv::engine {
namespace {

// Joins the ids in the map's byte order, so stages "b" and "a" give "a, b".
std::string stage_list(const std::map<std::string, QuestStage>& stages) {
  std::string out;
  for (const auto& [id, stage] : stages) out += (out.empty() ? "" : ", ") + id;
  return out;
}

}  // namespace

json::Form<QuestObjective> json_form(json::Tag<QuestObjective>) {
  static const auto form = json::record<QuestObjective>("Objective", {
      {"text", &QuestObjective::text, json::required},
      {"count", &QuestObjective::count},
  });
  return form;
}

json::Form<QuestStage> json_form(json::Tag<QuestStage>) {
  static const auto form = json::record<QuestStage>("Stage", {
      {"text", &QuestStage::text, json::needed_in_array},
      {"objectives", &QuestStage::objectives, json::needed_in_array},
      {"next", &QuestStage::next, json::needed_in_array},
  });
  return form;
}

json::Form<QuestDef> json_form(json::Tag<QuestDef>) {
  static const auto form = json::record<QuestDef>("QuestDef", {
      {"title", &QuestDef::title, json::required},
      {"start", &QuestDef::start, json::required},
      {"stages", &QuestDef::stages, json::required},
  });
  return form;
}

std::string QuestError::text() const { return place + ": " + message; }

std::expected<QuestDef, QuestError> read_quest_defs(std::string_view name, std::string_view text) {
  Result<QuestDef> read = json::read_text<QuestDef>(text);
  if (!read) return std::unexpected(QuestError{QuestError::Kind::Parse, std::string(name), read.error().message});
  const QuestDef& def = *read;
  auto invalid = [&](std::string message) {
    return std::unexpected(QuestError{QuestError::Kind::Invalid, std::string(name), std::move(message)});
  };
  const std::string stages = stage_list(def.stages);
  // The start has no exemption for "done": it must be a stage's id.
  if (!def.stages.contains(def.start))
    return invalid("\"start\" names stage " + quote(def.start) + ", which does not exist; stages: " + stages);
  // Stages are checked in id order, and in each one `next` comes before the objectives, which
  // settles the problem that is reported when there are several.
  for (const auto& [id, stage] : def.stages) {
    // "done" ends the quest even where a stage of that id exists.
    if (stage.next && *stage.next != "done" && !def.stages.contains(*stage.next))
      return invalid("stage " + quote(id) + ": next " + quote(*stage.next) +
                     " is not a stage or \"done\"; stages: " + stages);
    for (const auto& [objective_id, objective] : stage.objectives)
      if (objective.count == 0)
        return invalid("stage " + quote(id) + ": objective " + quote(objective_id) +
                       " needs \"count\" of at least 1");
  }
  // `def` refers into `read`, so the move has to come after the last use of `def`.
  return std::move(*read);
}

}  // namespace hv::engine

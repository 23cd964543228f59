/*
 * Keeps one run per quest and moves it through the stages of its definition. Unknown names become
 * errors that list the known ones, and the operations that change a run make these lookups before
 * they write. start, set_stage and finish each write the run and record one pending event;
 * progress changes counts and passes on to finish or set_stage once a stage is met. Replacing the
 * definitions or restoring a save changes runs without an event.
 */
#include "engine/quests/quest_log.h"

#include <algorithm>
#include <set>

#include "engine/text/name_list.h"
#include "json/read/read.h"
#include "platform/text/quote.h"

namespace hv::engine {
namespace {

// Decides whether a run survives new definitions. An ended run may have an empty stage, because
// finish can end a quest that never started; an active run needs a stage that exists, since
// progress looks it up.
bool run_fits(const QuestRun& run, const QuestDef& def) {
  switch (run.state) {
    case QuestState::Inactive: return true;
    case QuestState::Active: return def.stages.contains(run.stage);
    case QuestState::Done:
    case QuestState::Failed: return run.stage.empty() || def.stages.contains(run.stage);
  }
  return true;
}

std::unexpected<QuestLookupError> saved_quests_error(std::string message) {
  return std::unexpected(QuestLookupError{quest_error::SavedQuests{std::move(message)}});
}

json::Value counts_json(const std::map<std::string, uint32_t>& counts) {
  json::Value out = json::Value::object();
  for (const auto& [objective, count] : counts) out.set(objective, count);
  return out;
}

}  // namespace

// These words are also the event kinds that finish records and the states written to saves.
// restore_runs compares against its own copies of them, so a word changed here has to change there
// too.
std::string_view quest_state_text(QuestState state) {
  switch (state) {
    case QuestState::Inactive: return "inactive";
    case QuestState::Active: return "active";
    case QuestState::Done: return "done";
    case QuestState::Failed: return "failed";
  }
  return "inactive";
}

// The new definitions go in first, because each run is then judged against them. erase returns the
// iterator after the removed run, which is why only the kept runs advance it by hand.
std::vector<std::string> Quests::replace_definitions(std::map<std::string, QuestDef> fresh) {
  definitions = std::move(fresh);
  std::vector<std::string> dropped;
  for (auto it = runs.begin(); it != runs.end();) {
    const auto def = definitions.find(it->first);
    if (def != definitions.end() && run_fits(it->second, def->second)) {
      ++it;
      continue;
    }
    dropped.push_back(it->first);
    it = runs.erase(it);
  }
  return dropped;
}

// The pointer leads into `definitions`, so it must not be kept across replace_definitions.
QuestResult<const QuestDef*> Quests::def(std::string_view quest) const {
  const auto it = definitions.find(std::string(quest));
  if (it == definitions.end())
    return std::unexpected(QuestLookupError{quest_error::NoQuest{std::string(quest), quest_ids()}});
  return &it->second;
}

std::vector<std::string> Quests::quest_ids() const { return keys_of(definitions); }

QuestResult<const QuestStage*> find_stage(const QuestDef& def, std::string_view quest, std::string_view stage) {
  const auto it = def.stages.find(std::string(stage));
  if (it == def.stages.end())
    return std::unexpected(
        QuestLookupError{quest_error::NoStage{std::string(quest), std::string(stage), keys_of(def.stages)}});
  return &it->second;
}

// Gathers the objective ids of all stages in a set, so an id shared by several stages appears once
// in the error, in sorted order. Passing this check does not mean that the objective belongs to
// the current stage.
QuestResult<void> Quests::check_objective(std::string_view quest, std::string_view objective) const {
  auto d = def(quest);
  if (!d) return std::unexpected(d.error());
  std::set<std::string> known;
  for (const auto& [id, stage] : (*d)->stages)
    for (const auto& [objective_id, unused] : stage.objectives) known.insert(objective_id);
  if (known.contains(std::string(objective))) return {};
  return std::unexpected(QuestLookupError{quest_error::NoObjective{
      std::string(quest), std::string(objective), std::vector<std::string>(known.begin(), known.end())}});
}

QuestResult<QuestState> Quests::state(std::string_view quest) const {
  if (auto d = def(quest); !d) return std::unexpected(d.error());
  const auto run = runs.find(std::string(quest));
  return run == runs.end() ? QuestState::Inactive : run->second.state;
}

QuestResult<std::string> Quests::stage(std::string_view quest) const {
  if (auto d = def(quest); !d) return std::unexpected(d.error());
  const auto run = runs.find(std::string(quest));
  if (run == runs.end() || run->second.state != QuestState::Active) return std::string();
  return run->second.stage;
}

QuestResult<uint32_t> Quests::count(std::string_view quest, std::string_view objective) const {
  if (auto checked = check_objective(quest, objective); !checked) return std::unexpected(checked.error());
  const auto run = runs.find(std::string(quest));
  // A known objective without progress, or one of another stage, reads as 0 and not as an error.
  if (run == runs.end() || run->second.state != QuestState::Active) return 0u;
  const auto entry = run->second.counts.find(std::string(objective));
  return entry == run->second.counts.end() ? 0u : entry->second;
}

// A quest without a run counts as inactive. Restarting a failed quest replaces its whole run, so
// it begins again at the definition's start stage with no counts, while an active or done quest is
// left alone and records no event.
QuestResult<bool> Quests::start(std::string_view quest) {
  auto d = def(quest);
  if (!d) return std::unexpected(d.error());
  const std::string id(quest);
  if (const auto run = runs.find(id);
      run != runs.end() && (run->second.state == QuestState::Active || run->second.state == QuestState::Done))
    return false;
  runs.insert_or_assign(id, QuestRun{QuestState::Active, (*d)->start, {}});
  push_event(id, (*d)->start, "started");
  return true;
}

// Works from any state: a done or failed quest becomes active again. The counts start empty even
// when the stage is the one the quest is already on.
QuestResult<void> Quests::set_stage(std::string_view quest, std::string_view stage) {
  auto d = def(quest);
  if (!d) return std::unexpected(d.error());
  if (auto found = find_stage(**d, quest, stage); !found) return std::unexpected(found.error());
  runs.insert_or_assign(std::string(quest), QuestRun{QuestState::Active, std::string(stage), {}});
  push_event(std::string(quest), std::string(stage), "stage");
  return {};
}

QuestResult<void> Quests::finish(std::string_view quest, QuestState end) {
  if (auto d = def(quest); !d) return std::unexpected(d.error());
  // Creates the run when there is none; its stage is then empty, and so is the stage in the event.
  QuestRun& run = runs[std::string(quest)];
  run.state = end;
  run.counts.clear();
  push_event(std::string(quest), run.stage, std::string(quest_state_text(end)));
  return {};
}

// Only an active quest whose current stage has the objective can progress; otherwise the result is
// 0 and nothing is written. A stage without objectives is therefore left only through set_stage or
// finish.
QuestResult<uint32_t> Quests::progress(std::string_view quest, std::string_view objective, int64_t amount) {
  if (auto checked = check_objective(quest, objective); !checked) return std::unexpected(checked.error());
  const auto run = runs.find(std::string(quest));
  if (run == runs.end() || run->second.state != QuestState::Active) return 0u;
  const QuestDef& d = definitions.at(std::string(quest));
  auto stage = find_stage(d, quest, run->second.stage);
  if (!stage) return std::unexpected(stage.error());
  const auto target = (*stage)->objectives.find(std::string(objective));
  if (target == (*stage)->objectives.end()) return 0u;

  std::map<std::string, uint32_t>& counts = run->second.counts;
  const auto old = counts.find(target->first);
  const int64_t before = old == counts.end() ? 0 : int64_t(old->second);
  // The sum saturates before it is held to the target, so no amount wraps.
  const int64_t sum = amount > 0 && before > INT64_MAX - amount ? INT64_MAX : before + amount;
  // With a target of 5 and 3 already counted, an amount of 10 gives 13 and is held to 5, while -10
  // gives -7 and is held to 0. The result fits uint32_t because the target does.
  const uint32_t now = uint32_t(std::clamp<int64_t>(sum, 0, int64_t(target->second.count)));
  counts.insert_or_assign(target->first, now);

  // An objective without an entry counts as 0. With targets a = 2 and b = 1 and counts of only a =
  // 2, b is still short and the stage stays.
  const bool met = std::ranges::all_of((*stage)->objectives, [&](const auto& entry) {
    const auto c = counts.find(entry.first);
    return (c == counts.end() ? 0u : c->second) >= entry.second.count;
  });
  if (!met) return now;
  // A stage without `next` ends the quest just as "done" does, and "done" is tested before any
  // stage lookup, so a stage with that id is not entered from here.
  const std::optional<std::string> next = (*stage)->next;
  if (!next || *next == "done") {
    if (auto r = finish(quest, QuestState::Done); !r) return std::unexpected(r.error());
  } else if (auto r = set_stage(quest, *next); !r) {
    return std::unexpected(r.error());
  }
  // The count was taken before finish or set_stage emptied the run's counts, so the call that
  // meets a target of 5 returns 5 although count() reads 0 afterwards.
  return now;
}

void Quests::push_event(std::string quest, std::string stage, std::string kind) {
  pending_events.push_back({std::move(quest), std::move(stage), std::move(kind)});
}

json::Value Quests::to_json() const {
  json::Value out = json::Value::array();
  // Walks the definitions and not the runs, so quests that never started are listed too, as
  // inactive with empty counts.
  for (const auto& [id, d] : definitions) {
    const auto run = runs.find(id);
    const bool active = run != runs.end() && run->second.state == QuestState::Active;
    json::Value stages = json::Value::array();
    for (const auto& [stage_id, unused] : d.stages) stages.push_back(stage_id);
    json::Value entry = json::Value::object();
    entry.set("quest", id);
    entry.set("title", d.title);
    entry.set("state", quest_state_text(run == runs.end() ? QuestState::Inactive : run->second.state));
    // Null unless the quest is active, even though an ended run still holds its last stage.
    entry.set("stage", active ? json::Value(run->second.stage) : json::Value());
    entry.set("counts", run == runs.end() ? json::Value::object() : counts_json(run->second.counts));
    entry.set("stages", std::move(stages));
    out.push_back(std::move(entry));
  }
  return out;
}

std::vector<std::pair<std::string, json::Value>> Quests::save_json() const {
  std::vector<std::pair<std::string, json::Value>> out;
  for (const auto& [id, run] : runs) {
    // Nothing is lost by the skip: state() reports a quest without a run as inactive as well.
    if (run.state == QuestState::Inactive) continue;
    json::Value entry = json::Value::object();
    entry.set("state", quest_state_text(run.state));
    entry.set("stage", run.stage);
    entry.set("counts", counts_json(run.counts));
    out.emplace_back(id, std::move(entry));
  }
  return out;
}

// Builds the runs in `fresh` and swaps them in only after the last entry has been read, so an
// error return leaves `runs` untouched. Quests that the save does not mention end up without a
// run.
QuestResult<std::vector<std::string>> Quests::restore_runs(const json::Value& saved, std::string_view save) {
  if (!saved.is_object()) return saved_quests_error("an object of quest runs is expected");
  std::map<std::string, QuestRun> fresh;
  std::vector<std::string> gone;
  for (const json::Member& member : saved.members()) {
    const std::string id(member.name());
    const auto d = definitions.find(id);
    if (d == definitions.end()) {
      // A quest that is gone is reported before its entry is looked at, so even a malformed entry
      // of such a quest does not fail the restore.
      gone.push_back(std::string(save) + ": quest " + hv::quote(id) + " no longer exists");
      continue;
    }
    const std::string who = hv::quote(id) + ": ";
    const json::Value& entry = member.value;
    const json::Value* state = entry.is_object() ? entry.find("state") : nullptr;
    QuestRun run;
    // An entry that is no object, or has no string as its state, yields empty text here and ends
    // in the error branch below. The later entry.find calls thus only meet objects.
    const std::string_view state_text = state && state->is_string() ? state->as_string() : std::string_view();
    if (state_text == "inactive") {
      run.state = QuestState::Inactive;
    } else if (state_text == "active") {
      run.state = QuestState::Active;
    } else if (state_text == "done") {
      run.state = QuestState::Done;
    } else if (state_text == "failed") {
      run.state = QuestState::Failed;
    } else {
      return saved_quests_error(who + "\"state\" is inactive, active, done or failed");
    }
    if (const json::Value* stage = entry.find("stage"); stage && stage->is_string()) run.stage = stage->as_string();
    if (run.state == QuestState::Active && !d->second.stages.contains(run.stage))
      return saved_quests_error(who + "stage " + hv::quote(run.stage) + " no longer exists");
    if (const json::Value* counts = entry.find("counts")) {
      Result<std::map<std::string, uint32_t>> read = json::read<std::map<std::string, uint32_t>>(*counts);
      if (!read) return saved_quests_error(who + "counts: " + read.error().message);
      run.counts = std::move(*read);
    }
    fresh.insert_or_assign(id, std::move(run));
  }
  runs = std::move(fresh);
  return gone;
}

}  // namespace hv::engine

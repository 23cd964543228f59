// The quest globals (quest_start … quest_events): the call frame's side of
// the quest log in the shared script state. Each reads its arguments,
// borrows the state only for the log's operation, and raises a failure as
// its own name, ": " and the log's text.

#include "engine/core/engine.h"
#include "engine/quests/quest_log.h"
#include "play/api/api_frame.h"
#include "play/api/api_globals.h"
#include "play/script/display_text.h"
#include "play/script/quest_info.h"

namespace hv::play::api {
namespace {

// Lets scripts start, advance, query and finish quests held in the script state's quest log.
// Arguments are read and checked first, then one borrow covers the log operation, and quest_answer
// passes on the value or turns the log's error into a script error. Values bound for the script
// are pushed once the borrow has ended, so results that live inside the state are copied or
// converted to JSON while it is still held.
template <class T>
VmResult<T> quest_answer(std::string_view global, engine::QuestResult<T> r) {
  if (!r) return luau::vm_fail(std::string(global) + ": " + engine::error_text(r.error()));
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*r);
  }
}

VmResult<int> g_quest_start(Call& c) {
  auto name = arg_text(c, 1);
  if (!name) return std::unexpected(name.error());
  // The guard from write() is a temporary that lives to the end of this statement, so the log is
  // free again before the answer is pushed. The other one-line log calls below rely on the same
  // lifetime.
  auto started = quest_answer("quest_start", script_state(c.vm()).write()->quests.start(*name));
  if (!started) return std::unexpected(started.error());
  // False is an ordinary answer here; a failed start has already left as an error above.
  return push_bool(c, *started);
}

VmResult<int> g_quest_state(Call& c) {
  auto name = arg_text(c, 1);
  if (!name) return std::unexpected(name.error());
  auto state = quest_answer("quest_state", script_state(c.vm()).read()->quests.state(*name));
  if (!state) return std::unexpected(state.error());
  // Scripts see the state as text, so comparisons in scripts depend on the words quest_state_text
  // gives.
  return push_string(c, engine::quest_state_text(*state));
}

VmResult<int> g_quest_stage(Call& c) {
  auto name = arg_text(c, 1);
  if (!name) return std::unexpected(name.error());
  auto stage = quest_answer("quest_stage", script_state(c.vm()).read()->quests.stage(*name));
  if (!stage) return std::unexpected(stage.error());
  return push_string(c, *stage);
}

VmResult<int> g_quest_set_stage(Call& c) {
  auto name = arg_text(c, 1);
  if (!name) return std::unexpected(name.error());
  // Both texts are read before the log is borrowed, so a bad stage argument leaves the quest
  // unchanged.
  auto stage = arg_text(c, 2);
  if (!stage) return std::unexpected(stage.error());
  auto set = quest_answer("quest_set_stage", script_state(c.vm()).write()->quests.set_stage(*name, *stage));
  if (!set) return std::unexpected(set.error());
  return 0;
}

VmResult<int> g_quest_progress(Call& c) {
  auto name = arg_text(c, 1);
  if (!name) return std::unexpected(name.error());
  auto objective = arg_text(c, 2);
  if (!objective) return std::unexpected(objective.error());
  // Arguments are checked in order and the first bad one is reported; with a bad objective and a
  // bad amount, the script hears about the objective.
  auto amount = read_integer(c, 3);
  if (!amount) return std::unexpected(amount.error());
  auto count =
      quest_answer("quest_progress", script_state(c.vm()).write()->quests.progress(*name, *objective, *amount));
  if (!count) return std::unexpected(count.error());
  // The number is the one the log's progress call returns, so a script needs no quest_count call
  // after it.
  return push_number(c, *count);
}

VmResult<int> g_quest_count(Call& c) {
  auto name = arg_text(c, 1);
  if (!name) return std::unexpected(name.error());
  auto objective = arg_text(c, 2);
  if (!objective) return std::unexpected(objective.error());
  auto count = quest_answer("quest_count", script_state(c.vm()).read()->quests.count(*name, *objective));
  if (!count) return std::unexpected(count.error());
  return push_number(c, *count);
}

VmResult<int> g_quest_info(Call& c) {
  auto name = arg_text(c, 1);
  if (!name) return std::unexpected(name.error());
  // Texts are shown in the scripts' language, with the lent world's UI
  // values in their placeholders.
  const TextSources texts = text_sources(lent_engine(c.vm()));
  // The lambda bounds the borrow: the JSON is returned by value and the guard is gone before an
  // error is raised or the map is pushed.
  Result<json::Value> info = [&] {
    auto state = script_state(c.vm()).write();
    return quest_info_json(*state, texts.language, texts.ui, *name);
  }();
  if (!info) return luau::vm_fail("quest_info: " + info.error().message);
  return push_json(c, *info);
}

template <engine::QuestState End>
VmResult<int> g_quest_finish(Call& c) {
  auto name = arg_text(c, 1);
  if (!name) return std::unexpected(name.error());
  // End picks both the state to set and the name in the error text. Anything but Done would be
  // reported as quest_fail, so a third ending needs its own name here.
  auto done = quest_answer(End == engine::QuestState::Done ? "quest_complete" : "quest_fail",
                           script_state(c.vm()).write()->quests.finish(*name, End));
  if (!done) return std::unexpected(done.error());
  return 0;
}

VmResult<int> g_quests(Call& c) {
  // Ids are copied out because the runs belong to the borrowed state. Finished and failed quests
  // are left out, and with no active quest the script gets an empty array.
  std::vector<std::string> active;
  {
    auto state = script_state(c.vm()).read();
    for (const auto& [id, run] : state->quests.runs)
      if (run.state == engine::QuestState::Active) active.push_back(id);
  }
  return push_texts(c, active);
}

VmResult<int> g_quest_events(Call& c) {
  // Declared outside the block so that it outlives the guard; the items pushed below point into
  // this local value, not into the log.
  json::Value events;
  {
    auto state = script_state(c.vm()).read();
    events = quest_events_json(state->quests.last_events);
  }
  return push_record_list(c, events.items());
}

}  // namespace

void add_quest_globals(GlobalRows& globals) {
  globals.add({
      {"quest_start", "quest_start(name) -> bool", g_quest_start},
      {"quest_state", "quest_state(name) -> String", g_quest_state},
      {"quest_stage", "quest_stage(name) -> String", g_quest_stage},
      {"quest_set_stage", "quest_set_stage(name, stage)", g_quest_set_stage},
      {"quest_progress", "quest_progress(name, objective, amount) -> int", g_quest_progress},
      {"quest_count", "quest_count(name, objective) -> int", g_quest_count},
      {"quest_info", "quest_info(name) -> Map", g_quest_info},
      {"quest_complete", "quest_complete(name)", g_quest_finish<engine::QuestState::Done>},
      {"quest_fail", "quest_fail(name)", g_quest_finish<engine::QuestState::Failed>},
      {"quests", "quests() -> Array", g_quests},
      {"quest_events", "quest_events() -> Array", g_quest_events},
  });
}

}  // namespace hv::play::api

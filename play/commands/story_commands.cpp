/*
 * Runs the lang, dialogue, quest and inventory commands, each in the same pattern: apply the steps
 * named in the arguments, in a fixed order, then answer with the state they led to. A step that
 * fails ends the command with its error, and steps before it are not undone. Quests and inventory
 * work under one write access to the script state held for the whole command. Dialogue instead
 * passes the state cell to Story, inside a loan of the engine's world, because its hooks run
 * script code. The small helpers at the top turn JSON members and engine errors into Results.
 */
#include "play/commands/story_commands.h"

#include <limits>

#include "engine/commands/arg_helpers.h"
#include "engine/core/engine.h"
#include "engine/quests/inventory.h"
#include "engine/text/lookup_errors.h"
#include "json/text/writer.h"
#include "play/game/game.h"
#include "play/script/display_text.h"
#include "play/script/quest_info.h"
#include "play/script/story.h"
#include "play/script/world_lending.h"

namespace hv::play {
namespace {

using engine::member;

// The quest command's name of a step: absent, or a text.
Result<std::optional<std::string>> quest_name_member(const json::Value& args, std::string_view key) {
  // Three outcomes for the caller: an error for a wrong type, an empty optional when the step was
  // not asked for, and a name. Hence the double dereference where it is used.
  const json::Value* v = member(args, key);
  if (!v) return std::optional<std::string>();
  if (!v->is_string()) return fail("\"" + std::string(key) + "\" is a quest name");
  return std::optional<std::string>(std::string(v->as_string()));
}

// A text member a step cannot do without; `suffix` ends its message.
Result<std::string> text_member(const json::Value& object, std::string_view key, std::string_view suffix) {
  // A missing member and one of the wrong type get the same message, for example: give "container"
  // as text.
  const json::Value* v = member(object, key);
  if (!v || !v->is_string()) return fail("give \"" + std::string(key) + "\"" + std::string(suffix));
  return std::string(v->as_string());
}

// A whole number that fits a signed 64-bit integer.
std::optional<int64_t> signed_whole_number(const json::Value* v) {
  if (!v) return std::nullopt;
  if (v->kind() == json::Kind::NegInt) return v->number().i;
  // Non-negative numbers are stored unsigned, so the bound is checked before the cast:
  // 9223372036854775807 passes, one more gives nothing. Other kinds of number also give nothing.
  if (v->kind() == json::Kind::PosInt && v->number().u <= uint64_t(std::numeric_limits<int64_t>::max()))
    return int64_t(v->number().u);
  return std::nullopt;
}

json::Value dialogue_name_list(const std::vector<std::string>& names) {
  json::Value out = json::Value::array();
  for (const std::string& n : names) out.push_back(n);
  return out;
}

template <class T>
Result<T> quest_step(engine::QuestResult<T> r) {
  // Replaces the engine's error value with its text, so that quest failures travel as the same
  // Result as the argument errors.
  if (!r) return fail(engine::error_text(r.error()));
  // A void result has no value to move out, so success is returned empty.
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*r);
  }
}

template <class T>
Result<T> inventory_step(engine::InventoryResult<T> r) {
  // The same conversion as quest_step, with the inventory's own error texts.
  if (!r) return fail(engine::inventory_error_text(r.error()));
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*r);
  }
}

// ---- dialogue -------------------------------------------------------------

struct DialogueArgs {
  std::optional<std::string> start;
  std::optional<uint64_t> choose;
  // Set when the member is present; its value is not looked at.
  bool next = false, end = false;
};

// Checks all the arguments before a step runs, so a malformed "choose" is refused before "start"
// has changed the dialogue.
Result<DialogueArgs> read_dialogue_args(const json::Value& args) {
  DialogueArgs out;
  if (const json::Value* v = member(args, "start")) {
    if (!v->is_string()) return fail("\"start\" is a dialogue name");
    out.start = std::string(v->as_string());
  }
  if (const json::Value* v = member(args, "choose")) {
    if (v->kind() != json::Kind::PosInt) return fail("\"choose\" is a choice index");
    out.choose = v->number().u;
  }
  out.next = member(args, "next") != nullptr;
  out.end = member(args, "end") != nullptr;
  return out;
}

// Runs the steps in the order start, choose, next, end, whatever their order in the JSON. One call
// can therefore start a dialogue and make its first choice.
Result<json::Value> step_dialogue(luau::Vm& vm, StoryCell& cell, const DialogueArgs& args) {
  if (args.start)
    if (Status r = Story::start(vm, cell, *args.start); !r) return std::unexpected(r.error());
  if (args.choose)
    if (Status r = Story::choose(vm, cell, *args.choose); !r) return std::unexpected(r.error());
  if (args.next)
    if (Status r = Story::next(vm, cell); !r) return std::unexpected(r.error());
  if (args.end) Story::end_in(cell);
  // Fetched before the read access below is taken, since Story::line is given the cell itself. It
  // comes after the steps, so it is the line they led to.
  auto line = Story::line(vm, cell);
  if (!line) return std::unexpected(line.error());
  json::Value out = json::Value::object();
  std::vector<std::string> names;
  {
    // The block keeps the read access short: names are copied out, and the access has ended before
    // the rest of the reply is built.
    auto s = cell.read();
    const Story& story = s->story;
    out.set("active", story.is_active());
    out.set("dialogue", story.active ? json::Value(story.active->dialogue) : json::Value());
    out.set("node", story.active ? json::Value(story.active->node) : json::Value());
    for (const auto& [name, unused] : story.dialogues) names.push_back(name);
  }
  out.set("line", *line ? line_json(**line) : json::Value());
  out.set("dialogues", dialogue_name_list(names));
  return out;
}

}  // namespace

Result<json::Value> run_lang_command(engine::Engine& engine, const json::Value& args) {
  // Switching comes first, so "current" in the reply is already the new language.
  if (const json::Value* set = member(args, "set")) {
    if (!set->is_string()) return fail("\"set\" is a language code");
    if (Status switched = switch_language(engine, set->as_string()); !switched)
      return std::unexpected(switched.error());
  }
  const engine::Language& language = engine.language;
  const auto default_table = language.texts->find(language.default_code);
  json::Value languages = json::Value::array();
  for (const auto& [code, keys] : *language.texts) {
    json::Value missing = json::Value::array();
    // A language's missing keys are those of the default table that it lacks: with a, b and c in
    // the default and a and c here, the list is [b]. Keys found only in this language are not
    // reported. The default's own list stays empty, and so do all lists when the default code has
    // no table.
    if (default_table != language.texts->end() && code != language.default_code)
      for (const auto& [key, unused] : default_table->second)
        if (!keys.contains(key)) missing.push_back(key);
    json::Value entry = json::Value::object();
    entry.set("code", code);
    entry.set("missing", std::move(missing));
    languages.push_back(std::move(entry));
  }
  json::Value out = json::Value::object();
  out.set("default", language.default_code);
  out.set("current", language.current);
  out.set("languages", std::move(languages));
  return out;
}

Result<json::Value> run_dialogue_command(Game& game, engine::Engine& engine, const json::Value& args) {
  // Bad arguments return here, before the world is lent to the scripts.
  auto read = read_dialogue_args(args);
  if (!read) return std::unexpected(read.error());
  ScriptHost& host = game.script_host;
  // Declared outside the block so that it outlives the loan, which must end before the errors are
  // flushed.
  Result<json::Value> answer;
  {
    // The hooks see the world as scripts do; what they change goes back to
    // the engine when the loan ends, whatever the outcome.
    WorldLoan loan(*host.state, engine);
    answer = step_dialogue(host.vm, *host.state, *read);
  }
  // Reached whether the step succeeded or failed, because step_dialogue's error is carried in
  // `answer` and not returned early.
  host.flush_pending_errors();
  return answer;
}

Result<json::Value> run_quest_command(Game& game, const engine::Engine& engine, const json::Value& args) {
  // Held to the end, so the reply is built from the same state the steps changed, with no other
  // writer in between.
  auto state = game.script_host.state->write();
  engine::Quests& log = state->quests;
  auto start = quest_name_member(args, "start");
  if (!start) return std::unexpected(start.error());
  if (*start)
    if (auto r = quest_step(log.start(**start)); !r) return std::unexpected(r.error());
  if (const json::Value* progress = member(args, "progress")) {
    auto quest = text_member(*progress, "quest", "");
    if (!quest) return std::unexpected(quest.error());
    auto objective = text_member(*progress, "objective", "");
    if (!objective) return std::unexpected(objective.error());
    // An amount that is absent or not a whole number in range counts as 1. Negative amounts are
    // handed on as they are.
    const int64_t amount = signed_whole_number(member(*progress, "amount")).value_or(1);
    if (auto r = quest_step(log.progress(*quest, *objective, amount)); !r) return std::unexpected(r.error());
  }
  if (const json::Value* set_stage = member(args, "set_stage")) {
    auto quest = text_member(*set_stage, "quest", "");
    if (!quest) return std::unexpected(quest.error());
    auto stage = text_member(*set_stage, "stage", "");
    if (!stage) return std::unexpected(stage.error());
    if (auto r = quest_step(log.set_stage(*quest, *stage)); !r) return std::unexpected(r.error());
  }
  // Both endings go through Quests::finish and differ only in the final state. "complete" runs
  // before "fail" when both are given.
  for (const auto& [key, end] : {std::pair{"complete", engine::QuestState::Done}, {"fail", engine::QuestState::Failed}}) {
    auto name = quest_name_member(args, key);
    if (!name) return std::unexpected(name.error());
    if (*name)
      if (auto r = quest_step(log.finish(**name, end)); !r) return std::unexpected(r.error());
  }
  // Built after the steps, so the entries show their effect.
  json::Value entries = json::Value::array();
  for (const std::string& id : log.quest_ids()) {
    auto info = quest_info_json(*state, engine.language, engine.ui, id);
    if (!info) return std::unexpected(info.error());
    entries.push_back(std::move(*info));
  }
  json::Value out = json::Value::object();
  out.set("quests", log.to_json());
  out.set("log", std::move(entries));
  out.set("events", quest_events_json(log.last_events));
  return out;
}

// Steps run in the order add, remove, move, limits, clear, delete. `done` gathers the results of
// those that report one.
Result<json::Value> run_inventory_command(Game& game, const json::Value& args) {
  auto state = game.script_host.state->write();
  engine::Inventory& inventory = state->inventory;
  json::Value done = json::Value::object();
  auto count_member = [](const json::Value& object) -> Result<uint32_t> {
    const json::Value* v = member(object, "count");
    if (!v) return 1u;
    // Absent means 1, and 0 is accepted. A negative, fractional or textual count is refused, as is
    // one above 4294967295, which the cast to 32 bits would otherwise wrap.
    if (v->kind() != json::Kind::PosInt || v->number().u > std::numeric_limits<uint32_t>::max())
      return fail("\"count\" is " + json::to_text(*v) + "; it must be a whole number of 0 or more");
    return uint32_t(v->number().u);
  };
  auto container_member = [&](std::string_view key) -> Result<std::optional<std::string>> {
    const json::Value* v = member(args, key);
    if (!v) return std::optional<std::string>();
    if (!v->is_string()) return fail("\"" + std::string(key) + "\" is a container name");
    return std::optional<std::string>(std::string(v->as_string()));
  };

  for (const auto& [key, record] : {std::pair{"add", "added"}, {"remove", "removed"}}) {
    const json::Value* step = member(args, key);
    if (!step) continue;
    auto container = text_member(*step, "container", " as text");
    if (!container) return std::unexpected(container.error());
    auto item = text_member(*step, "item", " as text");
    if (!item) return std::unexpected(item.error());
    auto count = count_member(*step);
    if (!count) return std::unexpected(count.error());
    // `key` is a plain character pointer, so it is wrapped in a string_view to compare the text
    // and not the address.
    auto n = inventory_step(std::string_view(key) == "add" ? inventory.add(*container, *item, *count)
                                                           : inventory.remove(*container, *item, *count));
    if (!n) return std::unexpected(n.error());
    done.set(record, *n);
  }
  if (const json::Value* step = member(args, "move")) {
    auto from = text_member(*step, "from", " as text");
    if (!from) return std::unexpected(from.error());
    auto to = text_member(*step, "to", " as text");
    if (!to) return std::unexpected(to.error());
    auto item = text_member(*step, "item", " as text");
    if (!item) return std::unexpected(item.error());
    auto count = count_member(*step);
    if (!count) return std::unexpected(count.error());
    auto moved = inventory_step(inventory.move_item(*from, *to, *item, *count));
    if (!moved) return std::unexpected(moved.error());
    done.set("moved", *moved);
  }
  if (const json::Value* step = member(args, "limits")) {
    // An omitted limit is passed on like 0, as no limit: giving only "weight" sends no slot limit
    // along with it.
    int64_t slots = 0;
    if (const json::Value* v = member(*step, "slots")) {
      std::optional<int64_t> whole = signed_whole_number(v);
      if (!whole) return fail("\"slots\" is a whole number, 0 for no limit");
      slots = *whole;
    }
    double weight = 0;
    if (const json::Value* v = member(*step, "weight")) {
      if (!v->is_number()) return fail("\"weight\" is a number, 0 for no limit");
      weight = v->as_double();
    }
    if (slots < 0 || weight < 0) return fail("slots and weight are 0 (no limit) or more");
    // Clamped before the narrowing cast: 5000000000 slots become 4294967295, where a bare cast
    // would give 705032704.
    const std::optional<uint32_t> slot_limit =
        slots == 0 ? std::nullopt
                   : std::optional<uint32_t>(uint32_t(std::min<int64_t>(slots, std::numeric_limits<uint32_t>::max())));
    const std::optional<float> weight_limit = weight > 0 ? std::optional<float>(float(weight)) : std::nullopt;
    // Read before set_limits is called, so no limit is changed unless the numbers and the
    // container name are all valid.
    auto container = text_member(*step, "container", " as text");
    if (!container) return std::unexpected(container.error());
    if (auto r = inventory_step(inventory.set_limits(*container, slot_limit, weight_limit)); !r)
      return std::unexpected(r.error());
  }
  auto clear = container_member("clear");
  if (!clear) return std::unexpected(clear.error());
  // Clearing comes before deleting, and adds nothing to `done`.
  if (*clear) inventory.clear(**clear);
  auto deleted = container_member("delete");
  if (!deleted) return std::unexpected(deleted.error());
  if (*deleted) done.set("deleted", inventory.delete_container(**deleted));

  json::Value events = engine::inventory_events_json(inventory.events);
  // Chooses the reply's form: one container when named, otherwise all of them. A wrong type here
  // is an error even though the steps above have been carried out.
  auto container = container_member("container");
  if (!container) return std::unexpected(container.error());
  json::Value out = json::Value::object();
  if (*container) {
    out = inventory.container_json(**container);
  } else {
    out.set("inventories", inventory.info_json());
  }
  // Set after the branch above, because container_json replaces the whole object.
  out.set("events", std::move(events));
  if (!done.empty()) out.set("done", std::move(done));
  return out;
}

}  // namespace hv::play

// ScriptHost::run_frame: the scripts' share of a playing tick.

#include <algorithm>
#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "json/text/numbers.h"
#include "engine/sim/debug_gate.h"
#include "play/script/call_budget.h"
#include "play/script/entity_spawn.h"
#include "play/script/hook_calls.h"
#include "play/script/host_records.h"
#include "play/script/script_errors.h"
#include "play/script/script_host.h"
#include "play/script/script_loading.h"
#include "play/script/story.h"
#include "play/script/value_json.h"
#include "play/script/world_lending.h"

namespace hv::play {

namespace {

// A failed entity_value becomes nil, so a hook still runs, with nil in that place.
luau::Value ent_or_nil(luau::Vm& vm, engine::EntityId id) {
  auto v = entity_value(vm, id);
  return v ? std::move(*v) : luau::Value();
}

// "{script} (entity {id} {name})"
std::string script_entity_label(std::string_view script, engine::EntityId id, std::string_view name) {
  return std::string(script) + " (entity " + std::to_string(id) + " " + std::string(name) + ")";
}

// A running total, so callers take the difference between two readings. Without a CallBudget
// record it is zero.
std::chrono::nanoseconds paused_total(luau::Vm& vm) {
  CallBudget* b = vm.record<CallBudget>();
  return b ? b->paused : std::chrono::nanoseconds(0);
}

// Scripts carry the debugger's instrumentation exactly while it is armed.
void switch_instrumentation(ScriptHost& host) {
  // The line hook stops in the gate the host reports to.
  if (DebuggerRecord* d = host.vm.record<DebuggerRecord>()) {
    // The read borrow ends with the condition, so the write borrow does not overlap it.
    if (*d->link.read() != host.debugger) *d->link.write() = host.debugger;
  }
  const bool armed = host.debugger && debugger_armed(*host.debugger);
  const Instrumentation want = armed ? Instrumentation::On : Instrumentation::Off;
  // On a tick where the armed state has not changed, no script is looked at.
  if (host.instrumentation == want) return;
  host.instrumentation = want;
  std::vector<std::pair<std::string, std::string>> redo;
  // Names and sources are copied out first, so that instrument_chunk never works on a map that is
  // being iterated.
  for (const auto& [name, script] : host.scripts)
    if (script.instrumented != armed) redo.emplace_back(name, script.source);
  for (const auto& [name, source] : redo) (void)instrument_chunk(host, name, source);
}

void run_game_script(ScriptHost& host, float dt) {
  if (!host.game_script || host.game_failed) return;
  // A copy, since it is still needed for the second hook and the error text after script code has
  // run.
  const std::string name = *host.game_script;
  LoadedScript* script = host.find_script(name);
  if (!script) {
    host.game_started = true;
    return;
  }
  // Read before any hook runs, so the LoadedScript pointer is not used after script code that
  // might change the loaded scripts.
  const bool has_start = script->has_start, has_update = script->has_update;
  std::optional<luau::VmError> failure;
  if (has_start && !host.game_started) {
    // Set before the call, so a start that fails is not run again.
    host.game_started = true;
    if (auto r = run_hook_with_debug(host, name, "start", host.game_this, {}); !r) failure = std::move(r.error());
  }
  host.game_started = true;
  // update follows start in the same tick, but not when start failed.
  if (!failure && has_update) {
    const std::array<luau::Value, 1> args{luau::Value::number(double(dt))};
    if (auto r = run_hook_with_debug(host, name, "update", host.game_this, args); !r) failure = std::move(r.error());
  }
  if (failure) {
    // The check at the top then keeps the game script from running, so one failure is reported
    // once and not every tick.
    host.game_failed = true;
    host.report_error(name + ": " + script_error_text(*failure));
  }
}

// The binding of a live entity that may still be called, as (script, ok).
std::optional<std::string> callable_script(ScriptHost& host, engine::EntityId id) {
  // The name is returned as a copy and the read borrow ends here, leaving the state free for the
  // hook that the caller runs next.
  auto s = host.state->read();
  auto it = s->entity_scripts.find(id);
  if (it == s->entity_scripts.end() || it->second.failed) return std::nullopt;
  return it->second.script;
}

// The flag stops contacts, AI calls and updates alike, since callable_script and
// run_entity_scripts both test it. An entity without a binding is left alone.
void mark_failed(ScriptHost& host, engine::EntityId id) {
  auto s = host.state->write();
  if (auto it = s->entity_scripts.find(id); it != s->entity_scripts.end()) it->second.failed = true;
}

void deliver_contacts(ScriptHost& host, const engine::EntityTable& entities) {
  // Taken out in one step, so contacts recorded while the hooks run are kept for the next tick and
  // do not disturb this loop.
  std::vector<ContactNotice> contacts = std::exchange(host.state->write()->contacts, {});
  luau::Vm& vm = host.vm;
  for (const ContactNotice& c : contacts) {
    // Each contact is told to both sides. With a = 5 and b = 9, entity 5 is called with 9, then
    // entity 9 with 5. With b empty, entity 5 is called with "player" and the second pass has
    // nobody to call.
    for (int side = 0; side < 2; ++side) {
      const std::optional<engine::EntityId>& me = side == 0 ? c.a : c.b;
      const std::optional<engine::EntityId>& other = side == 0 ? c.b : c.a;
      if (!me || !entities.get(*me)) continue;
      // Looked up anew for each side, so a script that failed on one contact gets no later ones.
      std::optional<std::string> script = callable_script(host, *me);
      if (!script) continue;
      LoadedScript* loaded = host.find_script(*script);
      if (!loaded) continue;
      // A script without the matching hook is passed over, which is no error.
      if (c.begin ? !loaded->has_on_hit : !loaded->has_on_leave) continue;
      const std::array<luau::Value, 1> args{other ? ent_or_nil(vm, *other) : luau::Value::string("player")};
      auto r = run_hook_with_debug(host, *script, c.begin ? "on_hit" : "on_leave", ent_or_nil(vm, *me), args);
      if (!r) {
        mark_failed(host, *me);
        host.report_error(script_entity_label(*script, *me, entities.name(*me)) + ": " + script_error_text(r.error()));
      }
    }
  }
}

// Writes the variables set by the AI into the entities' tables. It runs before serve_ai_calls, so
// functions called by the AI in the same tick find the new values. A set is dropped without a
// message when the entity is gone or when its table or value cannot be made.
void apply_ai_var_sets(ScriptHost& host, engine::Engine& world) {
  std::vector<engine::AiVarSet> sets = std::exchange(world.ai.var_sets, {});
  for (const engine::AiVarSet& set : sets) {
    if (!world.entities.get(set.entity)) continue;
    auto table = entity_for_id(host.vm, set.entity);
    if (!table) continue;
    auto value = json_to_lua(host.vm, set.value);
    if (!value) continue;
    (void)host.vm.set(*table, luau::Value::string(set.var), *value);
  }
}

void serve_ai_calls(ScriptHost& host, engine::Engine& world) {
  // Calls queued while these are served stay in world.ai.calls for the next tick.
  std::vector<engine::AiCall> calls = std::exchange(world.ai.calls, {});
  luau::Vm& vm = host.vm;
  for (const engine::AiCall& call : calls) {
    const engine::EntityId id = call.entity;
    if (!world.entities.get(id)) continue;
    // Copied, because the label is built after the hook, which may have changed the entity.
    const std::string name(world.entities.name(id));
    std::optional<std::string> script = callable_script(host, id);
    if (!script || !host.has_function(*script, call.function)) {
      world.ai.note("ai: entity " + std::to_string(id) + " " + name + " has no script function " + call.function +
                    " for its AI to call");
      continue;
    }
    // Stays nil for a target kind that is neither player nor entity.
    luau::Value target;
    if (call.target_kind == engine::AiTargetKind::Player) target = luau::Value::string("player");
    if (call.target_kind == engine::AiTargetKind::Entity) target = ent_or_nil(vm, call.target_id);
    const std::array<luau::Value, 1> args{target};
    auto r = run_hook_with_debug(host, *script, call.function, ent_or_nil(vm, id), args);
    const std::string label = script_entity_label(*script, id, name);
    // A failed AI call is only noted. Unlike a failed contact hook or update, it does not mark the
    // entity's script as failed.
    if (!r) {
      world.ai.note(label + ": " + call.function + ": " + script_error_text(r.error()));
    } else if (call.from_condition) {
      // A condition must give a real boolean. Nil, a number or no value at all records no answer
      // and leaves a note instead.
      if (*r && (*r)->kind() == luau::Kind::Boolean) {
        engine::record_call_answer(world.ai, id, call.function, (*r)->as_bool());
      } else {
        world.ai.note(label + ": " + call.function + " must return true or false");
      }
    }
  }
}

void report_messages(ScriptHost& host, engine::Engine& world) {
  // Both lists are emptied before anything is reported. This runs after serve_ai_calls, so the
  // notes made there come out in the same tick.
  std::vector<std::string> notes = std::exchange(world.ai.notes, {});
  std::vector<std::string> parts = std::exchange(host.state->write()->component_messages, {});
  for (const std::string& n : notes) host.report_error(n);
  for (const std::string& m : parts) host.report_error(m);
}

// A copy of what one entity's turn needs, so that no borrow of the script state is held while its
// hooks run.
struct Due {
  std::string script;
  engine::EntityId entity;
  bool started;
};

// Runs start once and then update for the live entities whose script has not failed, in order of
// id and within the tick's time budget. The list is fixed at the beginning, so an entity spawned
// by one of these scripts waits for the next tick.
void run_entity_scripts(ScriptHost& host, engine::Engine& world, float dt) {
  std::vector<Due> due;
  {
    auto s = host.state->read();
    for (const auto& [id, es] : s->entity_scripts)
      if (!es.failed && world.entities.get(id)) due.push_back({es.script, id, es.started});
  }
  // The map is ordered by id already; the sort keeps that promise explicit.
  std::sort(due.begin(), due.end(), [](const Due& a, const Due& b) { return a.entity < b.entity; });
  luau::Vm& vm = host.vm;
  const Clock::time_point t0 = Clock::now();
  const std::chrono::nanoseconds p0 = paused_total(vm);
  uint64_t skipped = 0;
  for (const Due& d : due) {
    const auto now = Clock::now();
    // The budget is checked between entities, so a running hook is not cut short here. After the
    // first skip all the rest are skipped too: if the limit is passed during the third of ten,
    // seven are counted.
    if (skipped > 0 || over_tick_budget(now - t0, paused_total(vm) - p0, host.tick_script_budget)) {
      ++skipped;
      continue;
    }
    LoadedScript* loaded = host.find_script(d.script);
    if (!loaded) {
      // Marked as failed so that the missing script is reported once and not on each tick.
      mark_failed(host, d.entity);
      host.report_error("entity " + std::to_string(d.entity) + " " + std::string(world.entities.name(d.entity)) +
                        " uses " + d.script + ", which is not loaded (missing or did not compile)");
      continue;
    }
    // A script that ran earlier in this loop may have removed this entity.
    if (!world.entities.get(d.entity)) continue;
    const bool has_start = loaded->has_start, has_update = loaded->has_update;
    std::optional<luau::VmError> failure;
    // An entity skipped for lack of time keeps its flag unset, so its start still runs on the tick
    // that reaches it.
    if (!d.started) {
      {
        auto s = host.state->write();
        // Set before start is called, in a borrow that closes before the hook runs.
        if (auto it = s->entity_scripts.find(d.entity); it != s->entity_scripts.end()) it->second.started = true;
      }
      if (has_start) {
        if (auto r = run_hook_with_debug(host, d.script, "start", ent_or_nil(vm, d.entity), {}); !r)
          failure = std::move(r.error());
      }
    }
    // The entity is looked up again because its own start may have removed it.
    if (!failure && has_update && world.entities.get(d.entity)) {
      const std::array<luau::Value, 1> args{luau::Value::number(double(dt))};
      if (auto r = run_hook_with_debug(host, d.script, "update", ent_or_nil(vm, d.entity), args); !r)
        failure = std::move(r.error());
    }
    if (failure) {
      mark_failed(host, d.entity);
      // The hook may have removed the entity, and then the label carries an empty name.
      const std::string_view name = world.entities.get(d.entity) ? world.entities.name(d.entity) : std::string_view();
      host.report_error(script_entity_label(d.script, d.entity, name) + ": " + script_error_text(*failure));
    }
  }
  if (skipped > 0)
    host.report_error("scripts ran longer than " +
                      json::format_plain(float(double(host.tick_script_budget.count()) / 1e9)) + " s this tick; " +
                      std::to_string(skipped) +
                      " entity scripts wait for the next tick");
}

// The events that quest and inventory operations recorded since the last
// tick become what scripts read this tick, and go to the event log.
void hand_on_story_events(ScriptState& s) {
  // Replaced, not appended to, so scripts can read an event for one tick. What is recorded from
  // here on waits for the next tick.
  s.quests.last_events = std::exchange(s.quests.pending_events, {});
  s.inventory.events = std::exchange(s.inventory.new_events, {});
  // Past kWaitingWorldEvents an event is left out of world_events only; scripts still find it in
  // last_events. Quest events come first and so take the remaining room before inventory events.
  for (const engine::QuestLogEvent& e : s.quests.last_events)
    if (s.world_events.size() < kWaitingWorldEvents) s.world_events.push_back(engine::QuestEvent{e.quest, e.kind, e.stage});
  for (const engine::ContainerEvent& e : s.inventory.events)
    if (s.world_events.size() < kWaitingWorldEvents)
      s.world_events.push_back(engine::InventoryEvent{e.container, e.item, e.kind, e.count});
}

// The dialogue screen's clicks drive the running dialogue. They stay in the
// list, so scripts still see them.
void answer_dialogue_clicks(ScriptHost& host, engine::Engine& world) {
  std::vector<engine::UiEvent> clicks;
  // Copied before the dialogue runs, so handling a click cannot disturb the walk over ui.events.
  for (const engine::UiEvent& e : world.ui.events)
    if (e.screen == "dialogue") clicks.push_back(e);
  if (clicks.empty()) return;
  if (Status r = Story::handle_clicks(host.vm, *host.state, clicks); !r) host.report_error(r.error().message);
}

// Drops script bindings and variable tables of entities that are no longer in the table. Both are
// keyed by entity id, so what stayed behind would be found again under that id.
void forget_dead(ScriptHost& host, const engine::EntityTable& entities) {
  {
    auto s = host.state->write();
    std::erase_if(s->entity_scripts, [&](const auto& e) { return !entities.get(e.first); });
  }
  // The tables go after the borrow is released: dropping a script value may
  // run no script code, but keeps the borrows short all the same.
  std::vector<luau::Value> dropped;
  {
    auto tables = host_record(host.vm).entity_tables.write();
    for (auto it = tables->begin(); it != tables->end();) {
      if (entities.get(it->first)) {
        ++it;
      } else {
        dropped.push_back(std::move(it->second));
        it = tables->erase(it);
      }
    }
  }
}

}  // namespace

// The order matters: instrumentation is settled before any hook runs, the game script goes before
// the entity scripts, and contacts and AI calls reach an entity before its update. Dead entities
// are forgotten last, when no hook of this tick can remove more.
void ScriptHost::run_frame(float dt) {
  switch_instrumentation(*this);
  // The panel's lines and buttons are drawn again every tick (the title
  // stays until a script replaces it or the scripts load again); this
  // tick's quest and inventory events become the last tick's, which
  // scripts read.
  {
    // The block ends this write borrow before the first hook, since later steps borrow the state
    // again.
    auto s = state->write();
    s->ui_lines.clear();
    s->buttons.clear();
    hand_on_story_events(*s);
  }
  // Errors queued before this tick go out before its scripts can queue more.
  flush_pending_errors();
  // Null when no world is lent; then the game script still runs, but the entity, contact and AI
  // steps do not.
  engine::Engine* world = lent_world(*state);
  if (world) answer_dialogue_clicks(*this, *world);
  run_game_script(*this, dt);
  if (world) {
    deliver_contacts(*this, world->entities);
    apply_ai_var_sets(*this, *world);
    serve_ai_calls(*this, *world);
    report_messages(*this, *world);
    run_entity_scripts(*this, *world, dt);
  }
  // What the scripts of this tick queued.
  flush_pending_errors();
  // Without the lent world nothing can be told to be gone.
  if (world) forget_dead(*this, world->entities);
}

}  // namespace hv::play

// Engine commands from other threads, run on the simulation thread with the
// whole world to themselves. Every request is answered exactly once: now,
// later through a deferred reply or a recording, or by the main thread.

#include <string>
#include <utility>

#include "engine/commands/activity.h"
#include "engine/commands/arg_check.h"
#include "engine/commands/command_set.h"
#include "engine/commands/route.h"
#include "engine/sim/router_commands.h"
#include "engine/sim/sim_state.h"
#include "json/text/writer.h"
#include "platform/os/system_info.h"

namespace hv::engine {

namespace {

constexpr size_t kBatchLimit = 500;

// A command that carries a large text (a check of a whole script, a write of
// a large file) frees its copy of it, and what working on it built, once it
// is answered: the heaps give that back then.
size_t text_bytes(const json::Value& args) {
  size_t bytes = 0;
  for (const json::Member& m : args.members())
    if (m.value.is_string()) bytes += m.value.as_string().size();
  return bytes;
}

std::string own_line(std::string_view what) {
  return std::string(what) + " cannot run inside a batch; send it on its own";
}

// Arguments as they go into the crash reports' ring: members that carry a
// secret are blanked.
json::Value without_secrets(json::Value args) {
  if (!args.is_object()) return args;
  for (json::Member& m : args.members()) {
    const std::string_view k = m.name();
    if (k.find("token") != k.npos || k.find("password") != k.npos || k.find("secret") != k.npos ||
        k == "api_key" || k.find("auth") != k.npos)
      m.value = json::Value("(hidden)");
  }
  return args;
}

// The frame statistics as commands read them: the main thread's, with the
// title of the settings. Commands run on this thread between messages, so
// nothing changes them while one runs; the record is lent, not copied, as
// its hardware report would cost more than a small command itself.
const FrameInfo& frame_for_commands(SimState& sim) {
  if (sim.render_stats.title != sim.settings.title) sim.render_stats.title = sim.settings.title;
  return sim.render_stats;
}

bool batchable(const CommandSet& commands, std::string_view name) {
  const CommandRow* row = commands.find(name);
  return !row || row->batchable;
}

json::Value outcome(const json::Value* cmd, const Result<json::Value>& result) {
  json::Value out = json::Value::object();
  out.set("cmd", cmd ? *cmd : json::Value());
  out.set("ok", result.has_value());
  if (result)
    out.set("result", *result);
  else
    out.set("error", result.error().message);
  return out;
}

}  // namespace

void run_batch(SimState& sim, AgentRequest request) {
  const json::Value* list = request.args.is_object() ? request.args.find("commands") : nullptr;
  if (!list || !list->is_array())
    return std::move(request).reply_error("batch needs \"commands\", a list of command objects");
  if (list->size() > kBatchLimit)
    return std::move(request).reply_error("a batch holds at most " + std::to_string(kBatchLimit) +
                                          " commands, got " + std::to_string(list->size()));
  bool stop_on_error = true;
  if (const json::Value* s = request.args.find("stop_on_error"); s && !s->is_null()) {
    if (!s->is_bool()) return std::move(request).reply_error("stop_on_error must be true or false");
    stop_on_error = s->as_bool();
  }
  const FrameInfo& frame = frame_for_commands(sim);
  const CommandSet& commands = sim.hooks->commands();
  json::Value results = json::Value::array();
  std::optional<size_t> first_error;
  for (size_t i = 0; i < list->size(); ++i) {
    const json::Value& entry = (*list)[i];
    const json::Value* cmd = entry.is_object() ? entry.find("cmd") : nullptr;
    Result<json::Value> result = fail("");
    if (!cmd || !cmd->is_string()) {
      result = fail("commands[" + std::to_string(i) + "] needs a \"cmd\" string");
    } else if (const std::string_view name = cmd->as_string(); !batchable(commands, name)) {
      result = fail(own_line(json::to_text(*cmd)));
    } else if (Status checked = request.checked ? check_command_args(commands, name, entry) : Status{}; !checked) {
      result = std::unexpected(std::move(checked.error()));
    } else if (const CommandRow* row = commands.find(name); row && row->answers_later) {
      result = fail(own_line(name));
    } else {
      RoutedCommand routed = route_command(sim, frame, name, entry);
      EngineCommandResult& r = routed.result;
      if (routed.later) {
        // An answer that comes later cannot be part of a batch's reply.
        result = fail(own_line(name));
      } else if (r.kind == EngineCommandResult::Kind::Reply) {
        result = std::move(r.value);
      } else if (r.kind == EngineCommandResult::Kind::Failed) {
        result = fail(std::move(r.text));
      } else {
        result = fail(not_run_here(name, commands));
      }
    }
    const bool failed = !result;
    results.push_back(outcome(cmd, result));
    if (failed && !first_error) first_error = i;
    if (failed && stop_on_error) break;
  }
  json::Value reply = json::Value::object();
  reply.set("ran", results.size());
  reply.set("total", list->size());
  reply.set("results", std::move(results));
  reply.set("all_ok", !first_error.has_value());
  reply.set("first_error", first_error ? json::Value(*first_error) : json::Value());
  reply.set("tick", sim.engine.tick);
  std::move(request).reply_ok(std::move(reply));
}

void add_edit_mode_notice(json::Value& result, const CommandRow* row, bool paused) {
  if (!paused || !result.is_object() || !row || !row->edit_mode_notice) return;
  result.set("paused",
             "The editor is in edit mode, so game scripts do not run start() or update(). Send editor "
             "{\"play\": true} to run the game.");
}

RoutedCommand route_command(SimState& sim, const FrameInfo& frame, std::string_view name, const json::Value& args) {
  assert_sim_thread(sim);
  RoutedCommand out;
  const GameExecutor game = [&](Engine& engine, std::string_view n,
                                const json::Value& a) -> std::optional<EngineCommandResult> {
    std::optional<GameAnswer> answer = sim.hooks->run_game_command(engine, sim.exchange, n, a);
    if (!answer) return std::nullopt;
    out.later = std::move(answer->later);
    return std::move(answer->result);
  };
  // The rows the router answers itself first: one answered through the
  // debugger's gate, or by the router at once.
  if (const CommandRow* row = sim.hooks->commands().find(name)) {
    if (row->gate) {
      Result<json::Value> r = row->gate(*sim.debug_gate, args);
      return RoutedCommand{
          r ? EngineCommandResult::reply(std::move(*r)) : EngineCommandResult::failed(std::move(r.error().message)),
          {}};
    }
    if (row->answer) return RoutedCommand{row->answer(sim, frame, args), {}};
  }
  // The key and mouse commands' presses meet the window's input in its
  // order: two taps before one tick take a tick each, as a person's would.
  // A command run by another adds to the list of the one that runs it.
  std::optional<std::vector<CommandPress>>& presses = sim.engine.command_presses;
  const bool outermost = !presses;
  if (outermost) presses.emplace();
  out.result = route_engine_command(sim.engine, frame, name, args, sim.hooks->commands(), &game);
  if (outermost) {
    std::vector<CommandPress> made = std::move(*presses);
    presses.reset();
    take_in_command_presses(sim, std::move(made));
  }
  return out;
}

namespace {

// The request, and so its arguments, is gone when this returns.
void dispatch(SimState& sim, AgentRequest request) {
  const FrameInfo& frame = frame_for_commands(sim);
  const CommandSet& commands = sim.hooks->commands();
  const std::string name = request.name;
  const CommandRow* row = commands.find(name);
  if (!row || !row->read_only) sim.hooks->note_recent_event("command", json::to_text(without_secrets(request.args)));
  if (request.checked)
    if (Status checked = check_command_args(commands, name, request.args); !checked)
      return std::move(request).reply_error(std::move(checked.error().message));

  // A row whose request the router takes answers it now or later itself.
  if (row && row->take) return row->take(sim, std::move(request));
  if (row && row->thread == CommandThread::Main) {
    json::Value args = request.args;
    sim.exchange.app_requests.push_back({std::move(request), std::move(args)});
    return;
  }

  RoutedCommand routed = route_command(sim, frame, name, request.args);
  EngineCommandResult& r = routed.result;
  if (r.kind == EngineCommandResult::Kind::NotEngineCommand)
    return std::move(request).reply_error(not_run_here(name, commands));
  if (routed.later && r.kind != EngineCommandResult::Kind::Failed) {
    sim.pending_replies.push_back({std::move(request), std::move(*routed.later)});
    return;
  }
  if (r.kind == EngineCommandResult::Kind::Failed) return std::move(request).reply_error(std::move(r.text));
  add_edit_mode_notice(r.value, row, sim.stats.paused);
  std::move(request).reply_ok(std::move(r.value));
}

}  // namespace

void dispatch_agent_command(SimState& sim, AgentRequest request) {
  assert_sim_thread(sim);
  const bool large = text_bytes(request.args) >= kLargeTextBytes;
  dispatch(sim, std::move(request));
  if (large) give_back_freed_memory();
}

void run_queued_commands(SimState& sim) {
  assert_sim_thread(sim);
  if (!sim.agent) return;
  // Only what waits now; a request sent meanwhile waits for the next call.
  const size_t waiting = sim.agent->requests->size();
  for (size_t i = 0; i < waiting; ++i) {
    std::optional<AgentRequest> request = sim.agent->requests->try_recv();
    if (!request) break;
    const CommandContext context =
        capture_command_context(sim.engine, request->name, request->args, sim.hooks->commands());
    dispatch_agent_command(sim, std::move(*request));
    const ActivityNote note = classify_command(context, sim.engine, sim.hooks->commands());
    if (note.state != 2) sim.command_effects.push_back(note);
  }
  // Without ticks (a stopped clock) the notes would only pile up.
  if (sim.command_effects.size() >= kMostHeldCommandEffects) send_command_effects(sim);
}

void answer_pending_requests(SimState& sim) {
  std::vector<PendingReply>& pending = sim.pending_replies;
  for (size_t i = 0; i < pending.size();) {
    std::optional<Result<json::Value>> answer;
    switch (pending[i].answer.poll(answer)) {
      case DeferredReply::State::Waiting:
        ++i;
        continue;
      case DeferredReply::State::Ready:
        if (*answer)
          std::move(pending[i].request).reply_ok(std::move(**answer));
        else
          std::move(pending[i].request).reply_error(answer->error().message);
        break;
      case DeferredReply::State::Closed:
        std::move(pending[i].request).reply_error(pending[i].request.name + " stopped before it answered");
        break;
    }
    pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

}  // namespace hv::engine

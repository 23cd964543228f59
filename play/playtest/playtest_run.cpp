/*
 * Executes the steps of one play-test against a headless game. A step is dispatched by its type
 * and does its work through two functions: one runs a command, the other runs a tick, and both
 * finish by looking for new script errors. PlaytestRun is the state the steps share: kept values,
 * ticks run so far and the error count last seen. The first failure inside a step ends that step
 * and becomes its status.
 */
#include "play/playtest/playtest_run.h"

#include <algorithm>
#include <array>
#include <variant>

#include "platform/text/quote.h"
#include "play/commands/game_table.h"

namespace hv::play {

namespace {

// Moves the seen count forward; a count that grew fails unless the test
// allows errors, naming the newest entry of the game's log.
Status check_script_errors(PlaytestRun& run) {
  const std::uint64_t count = run.sim->script_error_count();
  const bool grew = count > run.errors_seen;
  // Stored before either return, so an error that is tolerated or already reported does not fail a
  // later check.
  run.errors_seen = count;
  if (!grew || run.allow_errors) return {};
  std::vector<std::string> log = run.sim->game_errors();
  return fail("script error: " + (log.empty() ? std::string() : log.back()));
}

// With `fails` set, the step passes when the error text contains that string. The text may also
// come from a failed substitution or a new script error, since both arrive as the answer's error.
// Values are kept only when no failure was wanted.
Status run_do(PlaytestRun& run, const DoStep& step) {
  Result<json::Value> answer = run_step_command(run, step.command);
  if (answer && !step.fails) return keep_answer_values(run.kept, step.keep, *answer);
  if (answer)
    return fail("it worked, wanted an error with " + quote(*step.fails) + "; answer " + answer_text(*answer));
  if (!step.fails) return std::unexpected(answer.error());
  const std::string& error = answer.error().message;
  if (error.find(*step.fails) != std::string::npos) return {};
  return fail("failed with " + quote(error) + ", wanted an error with " + quote(*step.fails));
}

Status run_ticks(PlaytestRun& run, std::uint64_t count) {
  for (std::uint64_t i = 0; i < count; ++i)
    if (Status s = headless_tick(run); !s) return s;
  return {};
}

json::Value key_command(const std::string& key, bool down) {
  json::Value command = json::Value::object();
  command.set("cmd", "key");
  command.set("key", key);
  command.set("down", down);
  return command;
}

// A hold of 0 ticks still sends the press and then the release.
Status run_hold(PlaytestRun& run, const HoldStep& step) {
  if (Result<json::Value> r = run_step_command(run, key_command(step.key, true)); !r)
    return std::unexpected(r.error());
  if (Status s = run_ticks(run, step.ticks); !s) return s;
  if (Result<json::Value> r = run_step_command(run, key_command(step.key, false)); !r)
    return std::unexpected(r.error());
  return {};
}

Status run_expect(PlaytestRun& run, const ExpectStep& step) {
  Result<json::Value> answer = run_step_command(run, step.command);
  if (!answer) return std::unexpected(answer.error());
  // The checks read values kept by earlier steps; this answer's own values are stored only once
  // all checks hold.
  if (Status s = check_expectations(step.check, *answer, run.kept); !s) return s;
  return keep_answer_values(run.kept, step.keep, *answer);
}

// Checks before it ticks, so `within` 3 allows four checks with three ticks between them, and 0
// checks once without ticking. The command runs again for each check, repeating any effect it has.
// Only an unmet expectation is retried; a command error ends the step at once.
Status run_until(PlaytestRun& run, const UntilStep& step) {
  for (std::uint64_t i = 0;; ++i) {
    Result<json::Value> answer = run_step_command(run, step.command);
    if (!answer) return std::unexpected(answer.error());
    Status held = check_expectations(step.check, *answer, run.kept);
    if (held) return keep_answer_values(run.kept, step.keep, *answer);
    if (i == step.within)
      return fail("not true within " + std::to_string(step.within) + " ticks: " + held.error().message);
    if (Status s = headless_tick(run); !s) return s;
  }
}

}  // namespace

Result<json::Value> run_command_step(PlaytestRun& run, const json::Value& command) {
  const json::Value* cmd = command.is_object() ? command.find("cmd") : nullptr;
  if (!cmd || !cmd->is_string()) return fail("a command needs a \"cmd\" string");
  const std::string name(cmd->as_string());
  // A headless run has no window to wait for.
  if (const engine::CommandRow* row = game_commands().find(name); row && row->needs_window)
    return fail(name + " needs a window; a headless run has none");
  std::optional<json::Value> reply = run.sim->run_command(name, command);
  if (!reply) return fail(name + " answers later, which a headless run cannot wait for");
  if (!reply->is_object()) return fail("failed");
  // Only a boolean true counts as success; {"ok": 1} falls through to the error path.
  if (const json::Value* ok = reply->find("ok"); ok && ok->is_bool() && ok->as_bool()) {
    const json::Value* result = reply->find("result");
    return result ? *result : json::Value();
  }
  const json::Value* error = reply->find("error");
  if (error && error->is_string()) return fail(std::string(error->as_string()));
  return fail("failed");
}

// A failed substitution returns before the command runs. Afterwards a new script error replaces
// the command's own answer, even a successful one, unless the test allows errors.
Result<json::Value> run_step_command(PlaytestRun& run, const json::Value& command) {
  Result<json::Value> substituted = substitute_kept_values(command, run.kept);
  if (!substituted) return substituted;
  Result<json::Value> answer = run_command_step(run, *substituted);
  if (Status s = check_script_errors(run); !s) return std::unexpected(s.error());
  return answer;
}

// The limit spans the whole run, not one step: with `max_ticks` 600 the 601st call fails without
// ticking. A quit is noticed only when another tick is asked for, so the tick or command that
// caused it does not fail for that reason.
Status headless_tick(PlaytestRun& run) {
  if (run.ticks_run >= run.max_ticks)
    return fail("ran " + std::to_string(run.max_ticks) + " ticks, the most this test allows (max_ticks)");
  if (run.sim->quit()) return fail("the game quit");
  // Counted before the call, so the first tick is number 1.
  ++run.ticks_run;
  run.sim->tick(run.ticks_run);
  return check_script_errors(run);
}

Status run_playtest_step(PlaytestRun& run, const PlaytestStep& step) {
  return std::visit(
      [&run](const auto& s) -> Status {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, DoStep>) return run_do(run, s);
        if constexpr (std::is_same_v<S, TicksStep>) return run_ticks(run, s.count);
        if constexpr (std::is_same_v<S, HoldStep>) return run_hold(run, s);
        if constexpr (std::is_same_v<S, ExpectStep>) return run_expect(run, s);
        if constexpr (std::is_same_v<S, UntilStep>) return run_until(run, s);
      },
      step);
}

// The game's log comes first and keeps its repeats; an engine error is added only if its exact
// text is not in the list yet.
std::vector<std::string> collect_run_errors(const PlaytestRun& run) {
  std::vector<std::string> errors = run.sim->game_errors();
  for (std::string& e : run.sim->engine_errors())
    if (std::find(errors.begin(), errors.end(), e) == errors.end()) errors.push_back(std::move(e));
  return errors;
}

}  // namespace hv::play

/*
 * Turns a request for play-tests into a suite run on another thread. Whatever can be refused is
 * refused on the calling thread, before a thread starts. After that the two ends of a one-shot
 * channel part: the sender goes into the task, and the receiver goes back in the answer, which is
 * how the report reaches the requester later.
 */
#include "play/playtest/playtest_command.h"

#include "play/game/game.h"
#include "play/playtest/headless_game.h"
#include "play/playtest/suite.h"

namespace hv::play {

namespace {

// With no receiver in the second member, the error text is the whole answer.
engine::GameAnswer refused(std::string text) {
  return engine::GameAnswer{engine::EngineCommandResult::failed(std::move(text)), std::nullopt};
}

// Absent, null and an empty list select every test.
Result<std::vector<std::string>> selected_names(const json::Value& args) {
  // Arguments that are not an object count as having no `tests`, so they too select every test.
  const json::Value* tests = args.is_object() ? args.find("tests") : nullptr;
  std::vector<std::string> names;
  if (!tests || tests->is_null()) return names;
  if (!tests->is_array()) return fail("tests must be a list of test names");
  for (const json::Value& t : tests->items()) {
    if (!t.is_string()) return fail("tests must be a list of test names");
    names.emplace_back(t.as_string());
  }
  return names;
}

}  // namespace

engine::GameAnswer run_playtest_command(const Game& game, const json::Value& args) {
  // A player build has no tests to run, and a play-test starting play-tests
  // would never end.
  if (game.player_mode) return refused("playtest does not run in a player build or inside a playtest");
  Result<std::vector<std::string>> names = selected_names(args);
  if (!names) return refused(names.error().message);
  if (list_playtest_names(game.folder).empty())
    return refused("this game has no tests: add tests/<name>.json (see Playtests in docs/agents.md)");
  auto [sender, receiver] = engine::one_shot<Result<json::Value>>();
  PlaytestTask task{game.folder, std::move(*names), std::move(sender)};
  if (Status started = start_playtest_thread(std::move(task), run_headless_playtest); !started)
    return refused("could not start the playtest thread: " + started.error().message);
  return engine::GameAnswer{engine::EngineCommandResult::reply(json::Value()), std::move(receiver)};
}

}  // namespace hv::play

/*
 * Runs command dispatch on the calling thread, on a SimState put together by hand. SimFixture
 * fills in the hooks and channels, and ask() sends one command through dispatch and polls its
 * reply. TestGame supplies the game's commands and keeps the senders of late answers, so a test
 * can finish them itself through the fixture's game pointer.
 */
#pragma once
// A simulation state without its thread, and a game whose few commands
// answer, fail or answer later, for the tests of command dispatch.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/sim/frame_mailbox.h"
#include "engine/sim/sim_state.h"
#include "engine/tests/command_sets.h"
#include "json/text/reader.h"

namespace hv::engine::testing {

inline constexpr std::array<CommandRow, 4> kGameRows = {{
    {.name = "echo", .args = "v?", .about = "Answers with its v."},
    {.name = "boom", .args = "", .about = "Always fails."},
    {.name = "later", .args = "", .about = "Answers later."},
    {.name = "later_said", .args = "", .about = "Answers later, as its row says.", .answers_later = true},
}};
// The engine's rows, then the game's.
inline const CommandSet& test_game_commands() {
  // Built on the first call and kept until the program ends, so the reference stays good for every
  // fixture.
  static const std::unique_ptr<CommandSet> set = engine_rows_and(kGameRows);
  return *set;
}

struct TestGame : SimHooks {
  std::vector<OneShotSender<Result<json::Value>>> later;
  std::vector<std::string> noted;
  std::vector<std::string> play;  // "begin" and "end", in their order

  void begin_play(Engine&) override { play.push_back("begin"); }
  void end_play(Engine&, MainExchange&) override { play.push_back("end"); }

  const CommandSet& commands() const override { return test_game_commands(); }
  std::optional<GameAnswer> run_game_command(Engine&, MainExchange&, std::string_view name,
                                             const json::Value& args) override {
    if (name == "echo") {
      const json::Value* v = args.find("v");
      return GameAnswer{EngineCommandResult::reply(v ? *v : json::Value(true)), {}};
    }
    if (name == "boom") return GameAnswer{EngineCommandResult::failed("boom failed"), {}};
    // Both names take the same path; they differ in the answers_later flag of their rows alone.
    if (name == "later" || name == "later_said") {
      auto [sender, receiver] = one_shot<Result<json::Value>>();
      later.push_back(std::move(sender));
      // The empty reply travels with the receiver, whose sender stays in `later` until the test
      // uses it.
      return GameAnswer{EngineCommandResult::reply(json::Value()), std::move(receiver)};
    }
    return std::nullopt;
  }
  void note_recent_event(std::string_view kind, std::string_view text) override {
    noted.push_back(std::string(kind) + ": " + std::string(text));
  }
};

struct SimFixture {
  SimState sim;
  TestGame* game;

  SimFixture() {
    auto hooks = std::make_unique<TestGame>();
    // Taken before the move, which leaves `hooks` null; good for as long as sim.hooks owns the
    // game.
    game = hooks.get();
    sim.hooks = std::move(hooks);
    sim.app = std::make_shared<Channel<AppMessage>>();
    sim.sim = std::make_shared<Channel<SimMessage>>();
    sim.mailbox = std::make_shared<FrameMailbox>();
  }

  // Sends a command as the editor would and gives its reply, if one came.
  std::optional<json::Value> ask(std::string_view command_json, bool checked = false) {
    // The parse result is used unchecked, so the text must be valid JSON.
    json::Value args = *json::parse(command_json);
    // Copied out before args is moved into the request; a command without "cmd" gets an empty
    // name.
    const std::string name(args.find("cmd") ? args.find("cmd")->as_string() : "");
    auto [request, reply] = CommandRequest::make(name, std::move(args));
    request.checked = checked;
    dispatch_agent_command(sim, std::move(request));
    std::optional<json::Value> out;
    // One poll without a wait: if the reply is still pending, the result is empty.
    reply.poll(out);
    return out;
  }
};

}  // namespace hv::engine::testing

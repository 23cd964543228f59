#pragma once
// A loaded game in its own project folder, driven through the same routing
// the simulation thread uses: the game's commands first, then the engine's.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "engine/commands/route.h"
#include "engine/sim/sim_start.h"
#include "json/text/reader.h"
#include "json/text/writer.h"
#include "platform/fs/files.h"
#include "play/commands/execute.h"
#include "play/tests/game_fixture.h"

namespace hv::play::testing {

class GameCommandTest : public ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    write("game.json", "{\"title\": \"Commands\"}");
    write("scenes/main.json", "{\"entities\": [{\"name\": \"box\", \"mesh\": \"cube\"}]}");
    engine::SimStart start;
    start.project_folder = project.string();
    configure(start);
    hooks.open_game(start);
    hooks.load_game(world.engine, world.exchange);
    ASSERT_TRUE(hooks.game);
  }

  // The start record as a fixture wants it, before the game opens.
  virtual void configure(engine::SimStart&) {}

  engine::EngineCommandResult run(std::string_view name, std::string_view args_text = "{}") {
    Result<json::Value> parsed = json::parse(args_text);
    EXPECT_TRUE(parsed) << args_text;
    const json::Value args = parsed ? std::move(*parsed) : json::Value();
    const engine::GameExecutor game = [&](engine::Engine& e, std::string_view n,
                                          const json::Value& a) -> std::optional<engine::EngineCommandResult> {
      std::optional<engine::GameAnswer> answer = hooks.run_game_command(e, world.exchange, n, a);
      if (!answer) return std::nullopt;
      return std::move(answer->result);
    };
    return engine::route_engine_command(world.engine, frame, name, args, hooks.commands(), &game);
  }
  json::Value ok(std::string_view name, std::string_view args = "{}") {
    engine::EngineCommandResult r = run(name, args);
    EXPECT_EQ(r.kind, engine::EngineCommandResult::Kind::Reply) << name << ": " << r.text;
    return std::move(r.value);
  }
  // The error text, as the simulation thread's dispatcher sends it: a name
  // no handler ran gets not_run_here's.
  std::string failed(std::string_view name, std::string_view args = "{}") {
    engine::EngineCommandResult r = run(name, args);
    if (r.kind == engine::EngineCommandResult::Kind::NotEngineCommand) return engine::not_run_here(name, hooks.commands());
    EXPECT_EQ(r.kind, engine::EngineCommandResult::Kind::Failed) << name;
    return r.text;
  }
  // The same for a whole request, {"cmd": name, ...args}.
  json::Value send_ok(std::string_view request) {
    const auto [name, args] = split_request(request);
    return ok(name, args);
  }
  std::string send_failed(std::string_view request) {
    const auto [name, args] = split_request(request);
    return failed(name, args);
  }
  static std::pair<std::string, std::string> split_request(std::string_view request) {
    Result<json::Value> parsed = json::parse(request);
    EXPECT_TRUE(parsed && parsed->find("cmd")) << request;
    if (!parsed || !parsed->find("cmd")) return {"", "{}"};
    const std::string name(parsed->find("cmd")->as_string());
    parsed->erase("cmd");
    return {name, json::to_text(*parsed)};
  }
  static std::string text(const json::Value& v) { return json::to_text(v); }

  World world;
  engine::FrameInfo frame;
  CommandHooks hooks;
};

}  // namespace hv::play::testing

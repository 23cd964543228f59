#include "play/game/script_requests.h"

#include <string>
#include <utility>
#include <vector>

#include "engine/core/engine.h"
#include "engine/sim/sim_exchange.h"
#include "play/game/game.h"
#include "play/project_files/project_path.h"
#include "play/script/code_tools.h"

namespace hv::play {

Status ScreenshotQuota::take(std::chrono::steady_clock::time_point now) {
  if (taken >= kScreenshotsPerRun)
    return fail("a game takes at most " + std::to_string(kScreenshotsPerRun) + " screenshots a run");
  if (last && (now < *last || now - *last < std::chrono::seconds(1))) return fail("at most one screenshot a second");
  last = now;
  ++taken;
  return {};
}

namespace {

void take_screenshot(Game& game, engine::Engine& engine, engine::MainExchange& exchange,
                     const std::optional<std::string>& path) {
  // A refused path still uses its slot: the quota is what stops a script
  // that asks again and again.
  if (Status s = game.screenshot_quota.take(std::chrono::steady_clock::now()); !s) {
    game.script_host.report_error("screenshot: " + s.error().message);
    return;
  }
  std::string file;
  if (!path) {
    file = (std::filesystem::path(engine.screenshots_dir) / ("shot-" + std::to_string(engine.tick) + ".png")).string();
  } else {
    // The whole project-path check, not a ".." test alone: rooted paths,
    // device names and links are refused too.
    auto full = project_path(game.folder, *path);
    if (!full) {
      game.script_host.report_error("screenshot: " + full.error().message);
      return;
    }
    file = full->string();
  }
  exchange.screenshot_requests.push_back(engine::ScreenshotRequest{{}, std::move(file)});
}

}  // namespace

void serve_script_requests(Game& game, engine::Engine& engine, engine::MainExchange& exchange) {
  std::vector<ScriptRequest> requests = std::exchange(game.script_host.state->write()->requests, {});
  for (const ScriptRequest& r : requests) {
    switch (r.kind) {
      case ScriptRequest::Kind::LoadScene:
        if (r.path) game.load_scene(engine, *r.path, true);
        break;
      case ScriptRequest::Kind::Screenshot:
        take_screenshot(game, engine, exchange, r.path);
        break;
      case ScriptRequest::Kind::Quit:
        engine.quit_requested = true;
        break;
    }
  }
}

Result<json::Value> eval_in_running_game(Game& game, engine::Engine& engine, engine::MainExchange& exchange,
                                         std::string_view code) {
  Result<json::Value> result = eval_with_world(game.script_host, engine, code);
  serve_script_requests(game, engine, exchange);
  return result;
}

}  // namespace hv::play

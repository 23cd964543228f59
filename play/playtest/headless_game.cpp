#include "play/playtest/headless_game.h"

#include <chrono>
#include <thread>
#include <variant>

#include "audio/engine/audio_engine.h"
#include "engine/sim/frame_mailbox.h"
#include "engine/sim/sim_state.h"
#include "play/game/opening.h"
#include "play/playtest/playtest_hooks.h"
#include "play/playtest/run_playtest.h"
#include "play/playtest/test_file.h"

namespace hv::play {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The game's hooks with its commands, without the process's crash reports:
// those belong to the game the process runs, which a play-test may run
// beside.
struct PlaytestHooks final : PlayCommandHooks {
  void set_crash_report_folder(const std::string&) override {}
  void note_recent_event(std::string_view, std::string_view) override {}
};

std::string window_only(std::string_view name) { return std::string(name) + " needs a window; a headless run has none"; }

}  // namespace

HeadlessGame::HeadlessGame() : sim_(std::make_unique<engine::SimState>()) {}

HeadlessGame::~HeadlessGame() = default;

Result<std::unique_ptr<HeadlessGame>> HeadlessGame::open(const fs::path& folder, const fs::path& save_folder) {
  Result<Game> opened = open_project(folder);
  if (!opened) return std::unexpected(opened.error());

  std::unique_ptr<HeadlessGame> run(new HeadlessGame());
  engine::SimState& sim = *run->sim_;
  auto hooks = std::make_unique<PlaytestHooks>();
  Game& game = hooks->game.emplace(std::move(*opened));
  run->game_ = &game;
  // As players get it: no file polling, no reload key, and never the
  // platform. Saves stay in the run's own folder.
  game.player_mode = true;
  game.join_allowed = false;
  game.saves_folder = save_folder;
  game.script_host.state->write()->saves = SaveStore(game_saves_dir(game));
  // A debugger nobody holds: nothing could resume a stop, so breakpoints
  // are refused rather than left to hold the run forever.
  sim.debug_gate->set_unattended(true);
  game.script_host.debugger = sim.debug_gate;

  engine::Engine& e = sim.engine;
  // No mixer: voices get their ids and never play, so a test sees the
  // same sound state on every machine, with or without an audio device.
  e.audio = audio::AudioEngine::silent("headless");
  engine::set_tick_rate(sim, kPlaytestTickRate);
  // A run without a time budget: each tick builds all the terrain tiles and
  // scattered copies it wants, so a test sees the same world after n ticks
  // however busy the machine is (a budget measured by the clock spread them
  // over more ticks under load).
  e.terrain_budget_ms.reset();
  sim.hooks = std::move(hooks);
  sim.app = std::make_shared<Channel<engine::AppMessage>>();
  sim.sim = std::make_shared<Channel<engine::SimMessage>>();
  sim.mailbox = std::make_shared<engine::FrameMailbox>();
  sim.settings.title = "playtest";
  sim.tick_rate_given = kPlaytestTickRate;
  // The view a window would have, for what reads its size.
  e.view_width = sim.render_stats.window_width = 1600;
  e.view_height = sim.render_stats.window_height = 900;

  engine::run_start_pass(sim);
  run->drain_messages();
  // The first step sees finished land.
  e.wait_for_terrain();
  return run;
}

std::optional<json::Value> HeadlessGame::run_command(std::string_view name, const json::Value& command) {
  auto [request, reply] = engine::CommandRequest::make(std::string(name), command);
  // Play-test commands meet the argument check, as the agent channel's do.
  request.checked = true;
  engine::dispatch_agent_command(*sim_, std::move(request));
  engine::publish_tick_updates(*sim_);
  drain_messages();
  std::optional<json::Value> answer;
  if (reply.poll(answer) == engine::OneShotReceiver<json::Value>::State::Ready) return answer;
  // An answer that would come on a later tick is never waited for.
  sim_->pending_replies.clear();
  return std::nullopt;
}

void HeadlessGame::tick(std::uint64_t tick) {
  engine::run_tick(*sim_, tick);
  drain_messages();
}

bool HeadlessGame::quit() const { return sim_->quit; }

std::uint64_t HeadlessGame::script_error_count() const { return game_->script_host.reported_errors; }

std::vector<std::string> HeadlessGame::game_errors() const {
  const auto& ring = game_->script_host.recent_errors;
  return {ring.begin(), ring.end()};
}

std::vector<std::string> HeadlessGame::engine_errors() const { return sim_->engine.recent_errors; }

Game& HeadlessGame::game() { return *game_; }

engine::Engine& HeadlessGame::engine() { return sim_->engine; }

engine::MainExchange& HeadlessGame::exchange() { return sim_->exchange; }

void HeadlessGame::drain_messages() {
  while (std::optional<engine::SimMessage> message = sim_->sim->try_recv()) {
    if (auto* shot = std::get_if<engine::sim::Screenshot>(&*message)) {
      std::move(shot->request.request).reply_error(window_only("screenshot"));
    } else if (auto* app = std::get_if<engine::sim::App>(&*message)) {
      engine::AgentRequest& r = app->request.request;
      const std::string name = r.name;
      std::move(r).reply_error(window_only(name));
    }
  }
}

PlaytestResult run_headless_playtest(const fs::path& folder, const std::string& name) {
  return run_playtest(folder, name, [](const fs::path& game_folder, const fs::path& save_folder)
                                        -> Result<std::unique_ptr<HeadlessSim>> {
    Result<std::unique_ptr<HeadlessGame>> game = HeadlessGame::open(game_folder, save_folder);
    if (!game) return std::unexpected(game.error());
    return std::unique_ptr<HeadlessSim>(std::move(*game));
  });
}

}  // namespace hv::play

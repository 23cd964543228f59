#include "play/entry/windowless_run.h"

#include <atomic>
#include <chrono>
#include <system_error>
#include <thread>

#include "audio/engine/audio_engine.h"
#include "engine/sim/frame_mailbox.h"
#include "engine/sim/sim_state.h"
#include "engine/xr/xr_runtime.h"
#include "platform/os/output.h"
#include "platform/text/utf8.h"
#include "platform/threads/named.h"
#include "play/crash/crash_report.h"
#include "play/entry/engine_options.h"
#include "play/entry/join_choice.h"
#include "play/entry/usage.h"
#include "play/game/game_hooks.h"
#include "play/cloud/platform_records.h"
#include "play/game/opening.h"
#include "play/playtest/playtest_hooks.h"

namespace hv::play {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string folder_title(const fs::path& folder) {
  std::error_code ec;
  fs::path canonical = fs::weakly_canonical(folder, ec);
  if (ec) canonical = folder;
  const std::string name = lossy_utf8(canonical.filename().string());
  return name.empty() ? "Halvern Engine" : name;
}

// The opening the simulation thread repeats for itself, done once before
// the run so that a folder that cannot open is said at once: game.json must
// read and pass its checks; with --code any folder will do.
Result<ProjectStart> open_for_start(const fs::path& folder, bool code) {
  Result<Game> game = code ? open_folder(folder) : open_project(folder);
  if (!game) return std::unexpected(game.error());
  if (game->no_manifest) return ProjectStart{.title = folder_title(folder)};
  return ProjectStart{.title = game->manifest.title.value_or("Halvern Engine"),
                      .window = game->manifest.window,
                      .icon = game->manifest.icon};
}

// What goes to the window without one: requests that need it are refused,
// everything else is let go. Ends with the game's quit or its channel.
void serve_as_windowless_main_thread(Channel<engine::SimMessage>& from_sim) {
  while (std::optional<engine::SimMessage> message = from_sim.recv()) {
    if (auto* shot = std::get_if<engine::sim::Screenshot>(&*message)) {
      std::move(shot->request.request).reply_error("screenshot needs a window; this run has none");
    } else if (auto* app = std::get_if<engine::sim::App>(&*message)) {
      engine::AgentRequest& r = app->request.request;
      const std::string name = r.name;
      std::move(r).reply_error(name + " needs a window; this run has none");
    } else if (std::holds_alternative<engine::sim::Quit>(*message)) {
      return;
    }
  }
}

}  // namespace

WindowlessGame windowless_game() {
  WindowlessGame game;
  game.open = open_for_start;
  game.hooks = make_play_command_hooks;
  return game;
}

engine::SimStart sim_start_for(const fs::path& folder, Args flags, const EngineOptions& options, bool code,
                               const WindowlessGame& game) {
  engine::SimStart start;
  start.app = std::make_shared<Channel<engine::AppMessage>>();
  start.sim = std::make_shared<Channel<engine::SimMessage>>();
  start.settings.title = options.title;
  start.settings.bench = options.bench;
  start.agent_port = options.agent;
  start.tick_rate = options.tick_hz;
  start.project_folder = folder.string();
  if (std::optional<fs::path> saves = saves_folder_flag(flags)) start.saves_folder = saves->string();
  start.code_mode = code;
  start.player_mode = options.player;
  start.join = join_choice(flags, options.player);
  start.mailbox = std::make_shared<engine::FrameMailbox>();
  start.debug_gate = std::make_shared<engine::DebugGate>();
  // A player's game is an exported one: no breakpoint is taken and no script stops.
  start.debug_gate->set_breakpoints_off(options.player);
  start.hooks = game.hooks();
  return start;
}

std::thread start_sim_thread(engine::SimStart start, std::shared_ptr<std::atomic<bool>> finished) {
  try {
    return spawn_named("halvern-sim", [start = std::move(start), finished = std::move(finished)]() mutable {
      engine::sim_thread_main(std::move(start));
      finished->store(true);
    });
  } catch (const std::system_error&) {
    panic("the OS refused to start the simulation thread");
  }
}

void finish_sim_thread(std::thread& sim, const std::atomic<bool>& finished) {
  // Telling the platform the player left is no hang: the run waits for it,
  // which its own time limits bound.
  const auto hang_limit = std::chrono::steady_clock::now() + 2s;
  while (!finished.load() && (std::chrono::steady_clock::now() < hang_limit || presence_ends_running() > 0))
    std::this_thread::sleep_for(5ms);
  if (finished.load())
    sim.join();
  else
    sim.detach();
}

int run_windowless(const fs::path& folder, Args flags, const EngineOptions& options, bool code,
                  const WindowlessGame& game) {
  engine::SimStart start = sim_start_for(folder, flags, options, code, game);
  // The headset's status as `info` reports it; frames that never come say nothing more.
  engine::FrameInfo status;
  status.vr = engine::vr_status_without_window(options.vr, engine::loader_xr_functions());
  start.app->send(engine::app::RenderStats{std::move(status)});
  auto keep = std::make_shared<engine::RunningAgentChannel>();
  start.agent_server = engine::serve_agent_channel(keep, game.agent);
  const std::shared_ptr<Channel<engine::AppMessage>> app = start.app;
  const std::shared_ptr<Channel<engine::SimMessage>> from_sim = start.sim;
  const std::shared_ptr<engine::FrameMailbox> mailbox = start.mailbox;
  const std::shared_ptr<engine::DebugGate> gate = start.debug_gate;

  auto finished = std::make_shared<std::atomic<bool>>(false);
  std::thread sim = start_sim_thread(std::move(start), finished);

  // The first frame is published once the game is open and the channel is
  // up or reported. Without a channel nothing could ever end the run.
  while (!finished->load()) {
    if (std::unique_ptr<engine::RenderFrame> frame = mailbox->take_latest()) {
      mailbox->give_back(std::move(frame));
      break;
    }
    std::this_thread::sleep_for(5ms);
  }
  bool serving;
  {
    std::lock_guard lock(keep->mutex);
    serving = keep->server != nullptr;
  }
  if (serving) serve_as_windowless_main_thread(*from_sim);

  // The thread ends at the quit; one that hangs is left to end with the
  // process after 2 s.
  gate->release();
  app->send(engine::app::Quit{});
  finish_sim_thread(sim, *finished);
  {
    std::lock_guard lock(keep->mutex);
    keep->server.reset();  // waits a moment for the answers still being written
  }
  return serving ? 0 : 1;
}

}  // namespace hv::play

#pragma once
// A run of a project without a window, where there is no display: the
// simulation thread with the agent channel in front of it, until the game
// is told to quit (the quit command). Agents and the MCP mode start games
// this way with `--agent <port>` on machines without a display.

#include <filesystem>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "engine/agent/agent_server.h"
#include "engine/sim/sim_hooks.h"
#include "engine/sim/sim_start.h"
#include "platform/core/result.h"
#include "play/entry/args.h"
#include "play/entry/run_start.h"

namespace hv::play {

struct WindowlessGame {
  // Opens the project once before the run, as a check (the simulation
  // thread opens it again for itself); `code` opens any folder. Gives the
  // window's title, size and icon.
  std::function<Result<ProjectStart>(const std::filesystem::path& folder, bool code)> open;
  // The game the simulation thread runs.
  std::function<std::unique_ptr<engine::SimHooks>()> hooks;
  engine::AgentServerOptions agent;
};

// What this build runs a project with.
WindowlessGame windowless_game();

struct EngineOptions;

// The simulation thread's start record for a run of `folder`.
engine::SimStart sim_start_for(const std::filesystem::path& folder, Args flags, const EngineOptions& options,
                               bool code, const WindowlessGame& game);

// Starts "halvern-sim" running the game; `finished` is set when it ends. A
// thread the system refuses to start is a fatal error.
std::thread start_sim_thread(engine::SimStart start, std::shared_ptr<std::atomic<bool>> finished);

// Waits for the thread to finish, at most 2 s in steps of 5 ms; one that
// hangs is let go to end with the process.
void finish_sim_thread(std::thread& sim, const std::atomic<bool>& finished);

// Runs the game without a window, driven over --agent, until the game is
// told to quit; the exit status.
int run_windowless(const std::filesystem::path& folder, Args flags, const EngineOptions& options, bool code,
                   const WindowlessGame& game);

}  // namespace hv::play

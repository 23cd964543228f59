#pragma once
// A run of a project without a window, for as long as the program has no
// window application: the simulation thread with the agent channel in
// front of it, until the game is told to quit (the quit command). Agents
// and the MCP mode start games this way with `--agent <port>`.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/agent/agent_server.h"
#include "engine/sim/sim_hooks.h"
#include "platform/core/result.h"
#include "play/entry/args.h"

namespace hv::play {

struct WindowlessGame {
  // Opens the project once before the run, as a check (the simulation
  // thread opens it again for itself); `code` opens any folder. Gives the
  // window title.
  std::function<Result<std::string>(const std::filesystem::path& folder, bool code)> open;
  // The game the simulation thread runs.
  std::function<std::unique_ptr<engine::SimHooks>()> hooks;
  engine::AgentServerOptions agent;
};

// What this build runs a project with.
WindowlessGame windowless_game();

// Runs the project; the exit status. Without --agent (and so in player
// mode) there is no way to reach the game, and the run says so instead.
int run_project_windowless(const std::filesystem::path& folder, Args flags, bool player, const WindowlessGame& game);

}  // namespace hv::play

#pragma once
// The MCP mode's state, touched only by the reading thread: the program it
// runs for games and console modes, the command-channel port tools talk to,
// and the game it started.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "engine/agent/channel_commands.h"
#include "platform/os/process.h"

namespace hv::play {

namespace fs = std::filesystem;

inline constexpr std::uint16_t kDefaultMcpPort = 7700;

struct StartedGame {
  Process process;
  std::string folder;  // absolute, as text
  std::string log;     // the log file's path, as text
  std::uint16_t port = 0;
};

struct McpServer {
  fs::path program;
  std::uint16_t port = kDefaultMcpPort;
  std::optional<StartedGame> started;
  // The game's command table, consulted after the engine's.
  const engine::CommandSet* commands = &engine::engine_commands();
  // The usage text the program writes after the error of a project that
  // does not open (a text that outlives the server); a start's log tail
  // leaves it out so that the error shows.
  std::string_view program_usage;
  // Readable once the server is asked to stop (a signal came); -1: never.
  int stop_fd = -1;
};

}  // namespace hv::play

#pragma once
// The tools that start, watch, switch and stop the running game. A game is
// this program itself, started with its command channel on a loopback port;
// the server then reaches it only through that channel.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "json/value/value.h"
#include "play/mcp/server_state.h"

namespace hv::play {

// The probe that asks whether a game answers.
inline constexpr std::chrono::seconds kProbeTimeout{5};
inline constexpr std::chrono::milliseconds kStartPoll{250};
inline constexpr std::chrono::seconds kQuitWait{10};
inline constexpr std::size_t kLogTailLines = 30;

// Opens a game (the server's program with `<folder> --agent <port>`),
// writing its output to <folder>/.halvern/mcp-game.log, and waits for its
// first answer.
json::Value game_start(McpServer& server, const json::Value& args);
// What game_stop did: its lines, and whether it failed: the game refused
// to quit (a game paused at a breakpoint does) and runs on, as nothing here
// ended it.
struct GameStopReport {
  std::vector<std::string> lines;
  bool failed = false;
};

// Asks the game on `port` to quit and, when this server started it there,
// waits up to 10 s before killing it. The lines say what happened, the
// game's refusal included.
GameStopReport game_stop_lines(McpServer& server, std::uint16_t port);
json::Value game_stop(McpServer& server);
// Reading whether the started game still runs reaps it when it has ended.
json::Value game_status_value(McpServer& server);
json::Value game_status(McpServer& server);
json::Value game_attach(McpServer& server, const json::Value& args);
// At the end of the server: stops a game it started that still runs.
void stop_started_game_at_exit(McpServer& server);
// Whether the server has been asked to stop (its stop descriptor is
// readable); never waits.
bool server_stop_asked(const McpServer& server);

// The last lines of the project file `relative` (opened as a game path is,
// never through a link) joined with line feeds; empty when it cannot be read
// as text. When the file ends with `trailer` after a blank line (the usage
// text the program writes after the error of a project that does not open),
// the trailer is left out first, so that what came before it shows.
std::string log_tail(const fs::path& folder, std::string_view relative, std::size_t lines = kLogTailLines,
                     std::string_view trailer = {});

// A port argument: a whole number from 1 to 65535.
std::optional<std::uint16_t> port_argument(const json::Value* value);

}  // namespace hv::play

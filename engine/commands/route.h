#pragma once
// Layer 4 of the engine: engine commands and the events command.
//
// A whole command exchange for engine commands: the command object in, the
// reply object {"ok": true, "result": ...} or {"ok": false, "error": ...}
// out. help is answered from the tables, info gains the command list, and a
// name nobody runs gets the "did you mean" text. The game's command
// executor, where there is one, is asked before this (it declines names
// that are not its own).

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/commands/command_table.h"
#include "engine/commands/dispatch.h"
#include "json/value/value.h"

namespace hv::engine {

class Engine;

// The game's command executor, asked before the engine's handlers; it
// answers nothing for names that are not its own.
using GameExecutor =
    std::function<std::optional<EngineCommandResult>(Engine&, std::string_view name, const json::Value& args)>;

// The routing every caller shares: help from the tables, the game's executor
// first where there is one, then the engine's handlers; info gains the API
// level and the command list. NotEngineCommand when nobody ran the name.
EngineCommandResult route_engine_command(Engine& engine, const FrameInfo& frame, std::string_view name,
                                         const json::Value& args, CommandTable game_table,
                                         const GameExecutor* game = nullptr);

// The error for a name no handler ran: a row of the vocabulary that another
// part of the program answers is not available here; anything else gets the
// "did you mean" text.
std::string not_run_here(std::string_view name, CommandTable game_table);

json::Value ok_reply(json::Value result);
json::Value error_reply(std::string text);

struct RouteOptions {
  CommandTable game_table;
  // Requests from the agent channel and play-tests have their argument
  // names and shapes checked before they run.
  bool check_args = false;
};

json::Value answer_command(Engine& engine, const FrameInfo& frame, const json::Value& command,
                           const RouteOptions& options = {});

// The same from JSON text to compact reply text.
std::string answer_command_text(Engine& engine, const FrameInfo& frame, std::string_view text,
                                const RouteOptions& options = {});

}  // namespace hv::engine

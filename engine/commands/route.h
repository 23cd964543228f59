#pragma once
// Routing one command by name: a reply made from the rows (help), else the
// game's executor first where there is one (it declines names that are not
// its own), then the engine's handlers; a row that adds to its reply from
// the rows (info's command list) does so last.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/commands/command_set.h"
#include "engine/commands/dispatch.h"
#include "json/value/value.h"

namespace hv::engine {

class Engine;

// The game's command executor, asked before the engine's handlers; it
// answers nothing for names that are not its own.
using GameExecutor =
    std::function<std::optional<EngineCommandResult>(Engine&, std::string_view name, const json::Value& args)>;

// NotEngineCommand when nobody ran the name.
EngineCommandResult route_engine_command(Engine& engine, const FrameInfo& frame, std::string_view name,
                                         const json::Value& args, const CommandSet& commands,
                                         const GameExecutor* game = nullptr);

// {"ok": true, "result": ...} and {"ok": false, "error": ...}.
json::Value ok_reply(json::Value result);
json::Value error_reply(std::string text);

}  // namespace hv::engine

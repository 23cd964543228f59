#pragma once
// Runs engine commands the way the simulation thread's router does, without
// a game, and gives the reply object, or the result as compact JSON text or
// "error: <text>" for a refusal.

#include <string>
#include <string_view>

#include "engine/agent/channel_commands.h"
#include "engine/commands/arg_check.h"
#include "engine/commands/command_table.h"
#include "engine/commands/route.h"
#include "json/text/reader.h"
#include "json/text/writer.h"

namespace hv::engine {

// `check_args`: the argument check of requests from the agent channel and
// play-tests runs first.
inline json::Value answer_command(Engine& engine, const FrameInfo& frame, const json::Value& command,
                                  bool check_args = false) {
  const CommandSet& commands = engine_commands();
  std::string_view name;
  if (const json::Value* cmd = command.is_object() ? command.find("cmd") : nullptr; cmd && cmd->is_string())
    name = cmd->as_string();
  if (check_args)
    if (Status checked = check_command_args(commands, name, command); !checked)
      return error_reply(std::move(checked.error().message));
  EngineCommandResult r = route_engine_command(engine, frame, name, command, commands);
  switch (r.kind) {
    case EngineCommandResult::Kind::Reply:
      return ok_reply(std::move(r.value));
    case EngineCommandResult::Kind::Failed:
      return error_reply(std::move(r.text));
    case EngineCommandResult::Kind::NotEngineCommand:
      break;
  }
  return error_reply(not_run_here(name, commands));
}

namespace testing {

inline std::string run_command(Engine& engine, std::string_view command) {
  static const FrameInfo frame;
  json::Value reply = answer_command(engine, frame, *json::parse(command));
  if (reply.find("ok")->as_bool()) return json::to_text(*reply.find("result"));
  return "error: " + std::string(reply.find("error")->as_string());
}

// One case of a table: a command and its whole answer.
struct CommandCase {
  std::string_view command;
  std::string_view answer;
};

}  // namespace testing
}  // namespace hv::engine

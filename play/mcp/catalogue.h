#pragma once
// The tool catalogue: every command row that is a tool becomes one with a
// JSON schema built from its argument text, and the server's own tools
// (mcp_tools.h) manage games, docs and skills. Built afresh on every call:
// it depends on the skills on disk at that moment.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/commands/command_set.h"
#include "json/value/value.h"
#include "play/mcp/mcp_tools.h"
#include "play/mcp/skills.h"

namespace hv::play {

using engine::CommandRow;
using engine::CommandSet;

// The row of a command that runs as a tool; null for a row that is not
// one (help) and for unknown names.
const CommandRow* find_builtin_command(std::string_view name, const CommandSet& commands);

// "game_start" -> "Game start".
std::string tool_title(std::string_view name);
// The argument names an argument text requires, in order.
std::vector<std::string> required_arg_names(std::string_view args);
// The command's about text, its fixed sentence and the "Arguments" line.
std::string command_tool_description(const CommandRow& row);

struct ToolHints {
  bool read_only = false;
  bool destructive = false;
};
json::Value make_tool(std::string_view name, std::string_view description, json::Value properties,
                      std::span<const std::string> required, ToolHints hints);

// The command tools in table order, then the server's own tools; `skills`
// names the skills in the skill tool's description.
json::Value build_tool_catalogue(const CommandSet& commands, const std::vector<Skill>& skills);

}  // namespace hv::play

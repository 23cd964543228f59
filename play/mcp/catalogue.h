#pragma once
// The tool catalogue: every command of the engine's table and of the game's
// table becomes a tool with a JSON schema built from its argument text, and
// twelve fixed tools manage games, docs and skills. Built afresh on every
// call: it depends on the skills on disk at that moment.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/commands/command_table.h"
#include "json/value/value.h"
#include "play/mcp/skills.h"

namespace hv::play {

using engine::CommandTable;
using engine::EngineCommandRow;

// The tables' row of a command that runs as a tool (engine rows first, the
// first occurrence winning); null for `help` and unknown names.
const EngineCommandRow* find_builtin_command(std::string_view name, CommandTable game_table);

// "game_start" -> "Game start".
std::string tool_title(std::string_view name);
// The argument names an argument text requires, in order.
std::vector<std::string> required_arg_names(std::string_view args);
// The command's about text, its fixed sentence and the "Arguments" line.
std::string command_tool_description(const EngineCommandRow& row);

bool is_read_only_tool(std::string_view name);
bool is_destructive_tool(std::string_view name);

json::Value make_tool(std::string_view name, std::string_view description, json::Value properties,
                      std::span<const std::string> required);

// The command tools in table order, then the fixed tools; `skills` names
// the skills in the skill tool's description.
json::Value build_tool_catalogue(CommandTable game_table, const std::vector<Skill>& skills);

// The names of the fixed tools, in catalogue order.
std::span<const std::string_view> fixed_tool_names();

}  // namespace hv::play

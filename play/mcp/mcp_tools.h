#pragma once
// The MCP server's own tools, which are not commands of a game: starting,
// watching and stopping games, checking, testing and exporting them,
// making a project, the docs and the skills, and `command`, which sends any
// command by name. One row each, in the published order after the command
// tools, with what the catalogue, the server's threads and the editor's
// chat need to know of it.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/commands/command_row.h"
#include "engine/commands/command_set.h"
#include "json/value/value.h"
#include "editor/chat/call_plan.h"
#include "play/mcp/server_state.h"
#include "play/mcp/skills.h"

namespace hv::play {

using editor::CallPlan;
using editor::ChatToolResult;
using editor::PlanDone;
using editor::PlanSend;

struct McpTool {
  std::string_view name;
  std::string_view description;
  // Where the description depends on the skills on disk.
  std::string (*describe)(const std::vector<Skill>& skills) = nullptr;
  // The input schema's properties.
  json::Value (*properties)() = nullptr;
  std::span<const std::string_view> required = {};
  // Changes neither a game nor a project.
  bool read_only = false;
  // May lose work, so an agent's client asks before it runs.
  bool destructive = false;
  // The editor's chat offers it as it is.
  bool chat_tool = false;
  // Answers on the server's reading thread.
  json::Value (*run)(McpServer& server, const json::Value& args) = nullptr;
  // The engine command it sends from a worker thread, when its arguments
  // name one well enough; otherwise `run` answers.
  std::optional<engine::CommandCall> (*sends)(const json::Value& args) = nullptr;
  // The chat's plan of a call. Null: the tool serves games outside the
  // editor, and the chat refuses it.
  CallPlan (*plan)(const json::Value& input, const engine::CommandSet& commands) = nullptr;
  // Where the arguments decide whether the chat's call only reads.
  bool (*reads_only_when)(const json::Value& input, const engine::CommandSet& commands) = nullptr;
};

std::span<const McpTool> mcp_tools();
// Null for a name no tool of the server's own has.
const McpTool* find_mcp_tool(std::string_view name);

// Whether the chat's call of the tool only reads.
bool mcp_call_only_reads(const McpTool& tool, const json::Value& input, const engine::CommandSet& commands);
// The tool's description with the skills on disk.
std::string mcp_tool_description(const McpTool& tool, const std::vector<Skill>& skills);

}  // namespace hv::play

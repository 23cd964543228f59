#pragma once
// The agent host: what the editor's AI chat asks of the game side. It gives
// the system prompt, the chat's tools (the MCP catalogue cut down to the
// rows that say they are the chat's, plus a `command` tool for the rest),
// whether a call leaves the project unchanged, the plan of each call (an
// answer at once, or an engine command to send to the open game), the tool
// result of a game reply, and the skills and agent-log folders.
//
// The chat calls it from its own threads; every operation only reads the
// host's fixed fields and the files on disk.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/commands/command_set.h"
#include "json/value/value.h"
#include "platform/core/result.h"
#include "editor/chat/agent_host.h"
#include "play/mcp/skills.h"
#include "play/mcp/tool_result.h"

namespace hv::play {

using editor::AgentHost;
using editor::CallPlan;
using editor::PlanDone;
using editor::PlanSend;

// The host for the project open in the editor.
std::shared_ptr<AgentHost> make_agent_host(std::filesystem::path game_folder, const engine::CommandSet& commands);

// The operations as plain functions, for the host and its tests.
std::string agent_system_prompt(const std::filesystem::path& game_folder, const std::vector<Skill>& skills);
json::Value agent_tool_descriptions(const engine::CommandSet& commands, const std::vector<Skill>& skills);
bool agent_call_is_read_only(std::string_view name, const json::Value& input, const engine::CommandSet& commands);
CallPlan plan_agent_tool_call(std::string_view name, const json::Value& input, const engine::CommandSet& commands);
ChatToolResult game_reply_to_tool_result(const engine::CommandRow* row, const json::Value& picture_size,
                                         const json::Value& reply);
// A catalogue tool's name, description and input schema as compact JSON.
ChatToolResult catalogue_tool_help(std::string_view name, const engine::CommandSet& commands);

// The chat's own command tool: the plan of a call, and whether it only
// reads (help, a name no command has, or the named command's own rule).
CallPlan plan_command_call(const json::Value& input, const engine::CommandSet& commands);
bool command_call_only_reads(const json::Value& input, const engine::CommandSet& commands);

}  // namespace hv::play

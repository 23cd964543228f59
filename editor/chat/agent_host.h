#pragma once
// The agent host: what the editor's AI chat asks of the game side. It gives
// the system prompt, the chat's tools, whether a call leaves the project
// unchanged, the plan of each call (an answer at once, or an engine command
// to send to the open game), the tool result of a game reply, and the skills
// and agent-log folders. The game's program gives the editor one for the
// project it opened.
//
// The chat calls it from its own threads; every operation only reads the
// host's fixed fields and the files on disk.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/chat/call_plan.h"
#include "engine/commands/command_row.h"
#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::editor {

// A short Markdown guide an agent reads before one kind of task.
struct Skill {
  std::string name;
  std::string description;  // one line, "Use when ..."; may be empty for a user's skill
  std::string body;         // Markdown without the front matter
  bool built_in = false;
};

class AgentHost {
 public:
  virtual ~AgentHost() = default;
  // The prompt template filled in with the game folder and the skills, then
  // the agent manual.
  virtual std::string agent_system_prompt() const = 0;
  // The chat's tools: [{"name", "description", "input_schema"}].
  virtual json::Value agent_tool_descriptions() const = 0;
  virtual bool agent_call_is_read_only(std::string_view name, const json::Value& input) const = 0;
  virtual CallPlan plan_agent_tool_call(std::string_view name, const json::Value& input) const = 0;
  // The row of the command that the tool of this name sends; none for the
  // server's own tools and names no command has.
  virtual const engine::CommandRow* agent_tool_row(std::string_view name) const = 0;
  virtual ChatToolResult game_reply_to_tool_result(std::string_view command, const json::Value& picture_size,
                                                   const json::Value& reply) const = 0;
  virtual std::vector<Skill> list_skills() const = 0;
  virtual Status save_user_skill(std::string_view name, std::string_view description, std::string_view body) const = 0;
  virtual Status delete_user_skill(std::string_view name) const = 0;
  virtual std::optional<std::filesystem::path> skills_folder() const = 0;
  virtual std::optional<std::filesystem::path> agent_logs_folder() const = 0;
};

}  // namespace hv::editor

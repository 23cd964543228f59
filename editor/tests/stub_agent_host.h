/*
 * Answers the questions of a chat session with fixed values, so that a test needs no game, tools
 * or folders. Planning a call returns a finished result, and reads_only is the one answer a test
 * can change.
 */
#pragma once
// An agent host with nothing behind it, for chat sessions the editor's
// tests make.

#include "editor/chat/agent_host.h"

namespace hv::editor::testing {

class StubAgentHost final : public AgentHost {
 public:
  std::string agent_system_prompt() const override { return "prompt"; }
  json::Value agent_tool_descriptions() const override { return json::Value::array(); }
  bool agent_call_is_read_only(std::string_view, const json::Value&) const override { return reads_only; }
  CallPlan plan_agent_tool_call(std::string_view, const json::Value&) const override {
    // The plan already holds the result, whatever the tool's name or arguments.
    return PlanDone{ChatToolResult{"stub", std::nullopt, true}};
  }
  const engine::CommandRow* agent_tool_row(std::string_view) const override { return nullptr; }
  ChatToolResult game_reply_to_tool_result(std::string_view, const json::Value&, const json::Value&) const override {
    return {};
  }
  std::vector<Skill> list_skills() const override { return {}; }
  // Saving and deleting keep nothing: list_skills stays empty afterwards, so a test can't read
  // back a skill it saved here.
  Status save_user_skill(std::string_view, std::string_view, std::string_view) const override { return {}; }
  Status delete_user_skill(std::string_view) const override { return {}; }
  std::optional<std::filesystem::path> skills_folder() const override { return std::nullopt; }
  std::optional<std::filesystem::path> agent_logs_folder() const override { return std::nullopt; }

  // Off: every call asks the user first.
  bool reads_only = true;
};

}  // namespace hv::editor::testing

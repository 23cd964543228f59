#pragma once
// What the editor's chat does with one tool call: answer it at once, or
// send an engine command to the open game, whose row says how long to wait,
// what to keep before it runs and how to undo it.

#include <cstdint>
#include <string>
#include <variant>

#include "engine/commands/command_row.h"
#include "json/value/value.h"
#include <optional>

namespace hv::editor {

// The chat's form of a tool result.
struct ChatToolResult {
  std::string text;
  std::optional<std::string> image;  // base64 PNG
  bool is_error = false;

  bool operator==(const ChatToolResult&) const = default;
};


// A call answered without reaching the game.
struct PlanDone {
  ChatToolResult result;
};
// A call that becomes an engine command to the open game; its reply goes
// through game_reply_to_tool_result with the picture size.
struct PlanSend {
  std::string command;
  json::Value args;
  std::uint32_t picture_size = 0;
  // The command's row: never null in a plan the host made.
  const engine::CommandRow* row = nullptr;
};
using CallPlan = std::variant<PlanDone, PlanSend>;

}  // namespace hv::editor

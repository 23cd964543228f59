#pragma once
// The MCP methods the reading thread answers: the handshake, the tool list
// and tool calls, the resources (reference, manual, skills, one per docs
// section) and two prompts. Nothing is remembered between requests.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "json/value/value.h"
#include "play/mcp/server_state.h"

namespace hv::play {

struct RpcError {
  int code = 0;
  std::string message;
};

inline constexpr int kParseError = -32700;
inline constexpr int kInvalidRequest = -32600;
inline constexpr int kMethodNotFound = -32601;
inline constexpr int kInvalidParams = -32602;
inline constexpr int kResourceNotFound = -32002;
inline constexpr int kInternalError = -32603;

inline constexpr std::string_view kLatestProtocolVersion = "2025-11-25";

// The opening text of the server's instructions; the agent manual follows.
extern const std::string_view kInstructionsOpening;

std::expected<json::Value, RpcError> handle_method(McpServer& server, std::string_view method,
                                                   const json::Value& params);

// A tool call routed by name; nothing when no tool has that name.
std::optional<json::Value> call_tool(McpServer& server, std::string_view name, const json::Value& args);

}  // namespace hv::play

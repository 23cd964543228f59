#pragma once
// `halvern-play mcp`: a Model Context Protocol server on standard input and
// output. One JSON-RPC message per line in, one compact JSON line per reply
// out, nothing else on the output. Game commands run on worker threads
// because a game may hold their answers for minutes.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "engine/agent/channel_commands.h"
#include "json/value/value.h"
#include "platform/core/result.h"
#include "play/mcp/server_state.h"

namespace hv::play {

// A longer input line is answered with a parse error instead of being held.
inline constexpr std::size_t kMcpLineBytes = std::size_t{64} << 20;

struct McpOptions {
  std::filesystem::path program;
  std::uint16_t port = kDefaultMcpPort;
  const engine::CommandSet* commands = &engine::engine_commands();
  std::string_view program_usage;  // as McpServer's
  // Becomes readable when the server is to stop as at the end of its input
  // (the program's stop signals); -1: only the input's end stops it.
  int stop_fd = -1;
  std::size_t line_limit = kMcpLineBytes;
  // Command calls in flight at once; 0: the processor count, 4 to 8.
  std::size_t worker_limit = 0;
};

// The processor count, at least 4 and at most 8 (4 when unknown).
std::size_t default_worker_limit();

// Serves until the input ends or the stop descriptor is readable; the error
// that stopped it otherwise (a failed read, a line that is not UTF-8, a
// failed write). Worker replies are all written, and a game the server
// started is stopped, before it returns; when asked to stop, the game is
// stopped first, so that calls waiting on it end.
Status run_mcp_server(int input_fd, int output_fd, const McpOptions& options);

// The answer to one decoded message, or nothing (notifications, client
// replies, bare values).
std::optional<json::Value> handle_message(McpServer& server, const json::Value& message);

json::Value error_reply(const json::Value& id, int code, std::string_view message);

}  // namespace hv::play

#pragma once
// The client of a running game's loopback command channel: one engine
// command per request, on a fresh connection to 127.0.0.1, with fixed
// time-outs, and the texts agents see when it fails.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/commands/command_set.h"
#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::play {

struct GameCallError {
  bool connect_failed = false;  // no connection could be made at all
  std::string message;
};

// Replies longer than this are refused instead of filling memory.
inline constexpr std::size_t kGameReplyBytes = std::size_t{64} << 20;

inline constexpr std::chrono::milliseconds kConnectTimeout{500};
inline constexpr std::chrono::seconds kWriteTimeout{10};

// The request bytes for one command.
std::string game_request_bytes(std::uint16_t port, const json::Value& command);

// Sends one command and gives the reply's JSON body; the status line and
// headers are not looked at.
std::expected<json::Value, GameCallError> send_game_command(std::uint16_t port, const json::Value& command,
                                                            std::chrono::milliseconds read_timeout,
                                                            std::size_t reply_limit = kGameReplyBytes);

// How long a command's reply is awaited: 10 s more than the limit its row
// gives for these arguments (30 s without a row).
inline constexpr std::chrono::seconds kReadTimeoutMargin{10};
std::chrono::milliseconds command_read_timeout(const engine::CommandSet& commands, std::string_view command,
                                               const json::Value& args);

// The text for a failed request.
std::string game_call_failure_text(std::uint16_t port, const GameCallError& error);

// An MCP tool call that names an engine or game command, sent to the game;
// failures come back as error results, never as errors.
json::Value run_command_tool(std::uint16_t port, const engine::CommandSet& commands, std::string_view command,
                             json::Value args);

}  // namespace hv::play

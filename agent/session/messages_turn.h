#pragma once
// One turn on the Messages API: the user's text joins the conversation, the
// model's reply streams to the editor, its tool calls go to the editor and
// their results back to the model, until the model ends the turn, a limit
// is reached, the user cancels or a request fails for good.

#include <expected>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "agent/wire/protocol.h"
#include "json/value/value.h"

namespace hv::agent {

class Session;

// How a request failed.
struct ApiError {
  enum class Kind { Service, Network, Stalled, CutOff, Stopped, Other };
  Kind kind = Kind::Other;
  int status = 0;         // the service's status
  std::string type;       // the service's error type
  std::string text;       // the client's text of the error
  std::string raw;        // the service's error body
};

bool retryable(const ApiError& error);
std::string retry_reason(const ApiError& error);
bool compact_refused(const ApiError& error);
std::string describe(const ApiError& error);
// A delay as Go writes a duration: "2s", "1m0s", "1.5s".
std::string duration_text(std::int64_t milliseconds);

// The request body of the session's current state, and its beta names.
struct ApiRequest {
  json::Value body;
  std::vector<std::string> betas;
};
ApiRequest request_params(const Session& session);

class MessagesTurn {
 public:
  explicit MessagesTurn(Session& session) : s_(session) {}
  void run(const std::string& text);

 private:
  std::expected<json::Value, ApiError> request(const std::string& key);
  std::expected<json::Value, ApiError> retrying(const std::string& key);
  // The result blocks, or nothing when the turn was stopped or the input
  // ended.
  std::optional<std::vector<json::Value>> wait(const std::vector<ToolCall>& calls);
  std::vector<json::Value> steer(std::vector<json::Value> blocks);
  void owe(const std::vector<ToolCall>& calls, const std::string& reason);

  Session& s_;
  std::stop_source stop_;
};

std::vector<json::Value> result_blocks(const std::vector<ToolCall>& calls, const std::vector<ToolResult>& results);

}  // namespace hv::agent

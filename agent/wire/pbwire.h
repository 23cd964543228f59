#pragma once
// The protobuf codec of the custom-tool callback: a reader of the wire
// format, the callback request with its Struct arguments, and the reply.
// Struct, Value and ListValue map to and from JSON values. Payloads are
// read in place; only texts are copied out.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::agent {

struct PbField {
  std::uint64_t num = 0;
  int wire = 0;
  std::uint64_t n = 0;
  std::string_view bytes;
};

inline constexpr std::string_view kErrTruncated = "protobuf: truncated message";

Result<std::vector<PbField>> pb_fields(std::string_view message);

struct ToolCallback {
  std::string tool_name;
  json::Value args;       // null when the message had none
  bool has_args = false;
  std::string tool_call_id;
  std::string agent_id;
};

Result<ToolCallback> decode_tool_callback(std::string_view message);
Result<json::Value> decode_struct(std::string_view bytes, int depth);
Result<json::Value> decode_value(std::string_view bytes, int depth);

std::string encode_struct(const json::Value& object);
std::string encode_value(const json::Value& value);
std::string encode_tool_result(const json::Value& result);

}  // namespace hv::agent

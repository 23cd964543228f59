#pragma once
// The writing half of the language-server wire and the JSON-RPC envelopes:
// every message is one compact JSON object with its members in key order,
// framed by a single "Content-Length" header.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "json/value/value.h"

namespace hv::code {

// "Content-Length: <bytes>\r\n\r\n" and the compact body.
std::string lsp_frame(const json::Value& message);
std::string lsp_frame_body(std::string_view body);
// The header alone, for a body that goes out after it as it is.
std::string lsp_frame_header(std::size_t body_bytes);

// A frame as the writer thread takes it: a whole document's text is not
// copied behind its header.
struct LspOutFrame {
  std::string header;
  std::string body;
  bool reply = false;  // answers a request of the server
};
LspOutFrame lsp_out_frame(std::string body);

// {"id", "jsonrpc": "2.0", "method", "params"}; no "params" when none.
json::Value lsp_request(uint64_t id, std::string_view method, std::optional<json::Value> params);
// {"jsonrpc": "2.0", "method", "params"}; no "params" when none.
json::Value lsp_notification(std::string_view method, std::optional<json::Value> params);
// The compact text of a notification up to its params, which the caller
// appends as compact JSON text followed by "}": for a message as large as a
// whole document, built in place without a value between.
std::string lsp_notification_start(std::string_view method);

// How the client answers a server's request: a result (any value, null
// included) or an error object.
struct LspResult {
  json::Value value;
};
struct LspError {
  json::Value error;
};
using LspOutcome = std::variant<LspResult, LspError>;
// {"id" as the server sent it, "jsonrpc": "2.0", "result" or "error"}.
json::Value lsp_reply(const json::Value& id, LspOutcome outcome);

}  // namespace hv::code

#pragma once
// What the agent channel writes back: a status line and one JSON object,
// with exactly three headers and no keep-alive.

#include <string>
#include <string_view>

#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::net {
class Socket;
}

namespace hv::engine {

inline constexpr std::string_view kStatusOk = "200 OK";
inline constexpr std::string_view kStatusBadRequest = "400 Bad Request";
inline constexpr std::string_view kStatusForbidden = "403 Forbidden";
inline constexpr std::string_view kStatusMethodNotAllowed = "405 Method Not Allowed";
inline constexpr std::string_view kStatusUnsupportedMedia = "415 Unsupported Media Type";
inline constexpr std::string_view kStatusUnavailable = "503 Service Unavailable";
inline constexpr std::string_view kStatusGatewayTimeout = "504 Gateway Timeout";

struct AgentAnswer {
  std::string status;  // "200 OK"
  json::Value body;
};

// {"ok": false, "error": message} with the status.
AgentAnswer error_response(std::string_view status, std::string message);
// The same with "200 OK": a command's own failure, not the transport's.
AgentAnswer failure_reply(std::string message);

// The whole answer as sent: "HTTP/1.1 <status>", Content-Type,
// Content-Length and Connection: close, then the body pretty-printed with
// two spaces, members in key order, "api": 2 added to an object, and no
// final line feed.
std::string http_response_bytes(std::string_view status, json::Value body);
// Sends it; the write's error is returned. The channel's listener switched
// coalescing off, so every connection it gives sends at once.
Status write_http_response(const net::Socket& socket, std::string_view status, json::Value body);

}  // namespace hv::engine

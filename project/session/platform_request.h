#pragma once
// Requests to the platform's JSON web service. Each call builds a new HTTP
// client, so nothing (connections, cookies) is shared between calls; the
// raw status and reply text go back to the caller, which decides what a
// status means.

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "json/value/value.h"

namespace hv::project {

// The launcher's account and social requests connect within 8 s and give
// up when the reply stays silent for 20 s.
struct RequestLimits {
  std::chrono::seconds connect{8};
  std::chrono::seconds read{20};
  // The launcher's calls go straight to the platform; the game's refresh
  // takes the proxy its other platform calls take.
  bool direct = true;
};

struct PlatformReply {
  std::uint16_t status = 0;
  std::string body;
};

// A failed call: `no_response` when nothing came back at all (name
// resolution, connection, TLS, a time limit, too many redirects), which a
// session refresh treats apart from every refusal.
struct PlatformFailure {
  std::string message;
  bool no_response = false;
};

template <class T>
using PlatformResult = std::expected<T, PlatformFailure>;

// POST `base` + `path` with Content-Type "application/json" and the compact
// text of `body`; no Authorization. Every status comes back as a reply.
// Failures read "POST <address>: <error>" (no response) or "body: <error>".
PlatformResult<PlatformReply> post_json(std::string_view base, std::string_view path, const json::Value& body,
                                        RequestLimits limits = {});

// The text for a person of a refused request: the suspension notice, the
// reply's message or error code, else "HTTP <status>".
std::string describe_api_error(std::uint16_t status, std::string_view body);

}  // namespace hv::project

#pragma once
// Reading one request of the agent channel: the head as every loopback
// server here reads it (net/http/request_reader.h), then a body of at most
// 8 MiB, all within one deadline. Only the headers that decide the answer
// are kept.

#include <cstdint>
#include <string>
#include <string_view>

#include "net/http/request_reader.h"
#include "platform/core/result.h"

namespace hv::engine {

inline constexpr uint64_t kBodyLimit = 8u << 20;

struct HttpRequest {
  std::string method;
  std::string target = "/";
  bool host_refused = false;  // a Host other than 127.0.0.1, localhost or [::1]
  bool from_web_page = false;  // an Origin header
  std::string content_type;    // lower-cased
  std::string body;
};

// The whole request, or the text of its 400 answer.
Result<HttpRequest> read_agent_request(net::RequestReader& reader);

// A Host value the channel serves: 127.0.0.1, localhost or [::1], any case,
// with or without a port.
bool host_allowed(std::string_view value);

}  // namespace hv::engine

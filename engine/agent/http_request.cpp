/*
 * Copies method and target from the parsed head, boils the headers down to two flags and a content
 * type, and only then reads the body, whose length the head states.
 */
#include "engine/agent/http_request.h"

#include "platform/text/ascii_case.h"

namespace hv::engine {

namespace {

bool all_digits(std::string_view text) {
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

bool host_allowed(std::string_view value) {
  const size_t colon = value.rfind(':');
  // A port is cut only when its colon does not follow another: "[::1]:80" loses ":80", while "::1"
  // stays whole and is refused for want of brackets.
  if (colon != std::string_view::npos && all_digits(value.substr(colon + 1)) && (colon == 0 || value[colon - 1] != ':'))
    value = value.substr(0, colon);
  const std::string host = ascii_lower(value);
  return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

Result<HttpRequest> read_agent_request(net::RequestReader& reader) {
  Result<net::RequestHead> head = net::read_request_head(reader);
  if (!head) return std::unexpected(head.error());
  HttpRequest request;
  request.method = std::move(head->method);
  request.target = std::move(head->target);
  for (const auto& [name, value] : head->headers) {
    if (ascii_iequals(name, "host")) {
      if (!host_allowed(value)) request.host_refused = true;
    } else if (ascii_iequals(name, "origin")) {
      request.from_web_page = true;
    } else if (ascii_iequals(name, "content-type")) {
      request.content_type = ascii_lower(value);
    }
  }
  // Checked before the read, so an oversized body is refused without being taken in.
  if (head->content_length > kBodyLimit) return fail("body too large");
  if (Status body = reader.read_exact(static_cast<size_t>(head->content_length), request.body); !body)
    return std::unexpected(body.error());
  return request;
}

}  // namespace hv::engine

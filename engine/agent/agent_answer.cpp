/*
 * Builds the agent channel's JSON answers and turns them into HTTP bytes. The API number is added
 * during that last step, so errors built here carry it too.
 */
#include "engine/agent/agent_answer.h"

#include "json/text/writer.h"
#include "platform/net/loopback.h"

namespace hv::engine {

AgentAnswer error_response(std::string_view status, std::string message) {
  json::Value body = json::Value::object();
  body.set("error", std::move(message));
  body.set("ok", false);
  return {std::string(status), std::move(body)};
}

AgentAnswer failure_reply(std::string message) { return error_response(kStatusOk, std::move(message)); }

std::string http_response_bytes(std::string_view status, json::Value body) {
  if (body.is_object()) body.set("api", 2);
  const std::string text = json::to_text(body, json::Style::Pretty);
  std::string out;
  out.reserve(text.size() + 128);
  out += "HTTP/1.1 ";
  out += status;
  out += "\r\nContent-Type: application/json\r\nContent-Length: ";
  // The length is the byte count of the finished text, so the body is serialized, with "api"
  // already in it, before the headers are put together.
  out += std::to_string(text.size());
  out += "\r\nConnection: close\r\n\r\n";
  out += text;
  return out;
}

Status write_http_response(const net::Socket& socket, std::string_view status, json::Value body) {
  return net::send_all(socket, http_response_bytes(status, std::move(body)));
}

}  // namespace hv::engine

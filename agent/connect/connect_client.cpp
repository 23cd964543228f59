#include "agent/connect/connect_client.h"

#include "json/text/reader.h"
#include "json/text/writer.h"
#include "platform/text/ascii_space.h"

namespace hv::agent {
namespace {

constexpr std::size_t kConnectIdleConnections = 8;
constexpr auto kConnectIdleAge = std::chrono::seconds(90);
constexpr std::size_t kConnectErrorBody = std::size_t{1} << 20;
constexpr std::size_t kEnvelopeReadBuffer = 4096;

std::string connect_text(const std::string& code, const std::string& message, long http) {
  if (!code.empty() && !message.empty()) return code + ": " + message;
  if (!code.empty()) return code;
  if (!message.empty()) return message;
  return "HTTP " + std::to_string(http);
}

}  // namespace

ConnectFailure connect_error(std::string code, std::string message, long http) {
  ConnectFailure f{.from_bridge = true, .code = std::move(code), .message = std::move(message), .http = http};
  f.text = connect_text(f.code, f.message, http);
  return f;
}

ConnectFailure connect_failure(std::string text) { return ConnectFailure{.text = std::move(text)}; }

ConnectFailure connect_http_error(long status, std::string_view body) {
  body = body.substr(0, kConnectErrorBody);
  auto parsed = json::parse(body);
  std::string code, message;
  if (parsed && parsed->is_object()) {
    code = json::string_member(*parsed, "code");
    message = json::string_member(*parsed, "message");
  }
  if (!parsed || !parsed->is_object() || (code.empty() && message.empty())) {
    code.clear();
    message = std::string(trim_ascii_space(body));
    if (status == 415) message = "the bridge does not accept JSON requests";
  }
  return connect_error(std::move(code), std::move(message), status);
}

bool EnvelopeReader::stop(ConnectFailure failure) {
  failure_ = std::move(failure);
  return false;
}

bool EnvelopeReader::feed(std::string_view bytes) {
  if (ended_ || failure_) return false;
  pending_.append(bytes);
  std::size_t at = 0;
  while (pending_.size() - at >= 5) {
    const auto* head = reinterpret_cast<const unsigned char*>(pending_.data() + at);
    const std::uint8_t flags = head[0];
    const std::uint64_t length = (std::uint64_t{head[1]} << 24) | (std::uint64_t{head[2]} << 16) |
                                 (std::uint64_t{head[3]} << 8) | std::uint64_t{head[4]};
    if (length > kConnectMessageLimit)
      return stop(connect_failure("a stream message of " + std::to_string(length) + " bytes is over the " +
                                  std::to_string(kConnectMessageLimit) + " limit"));
    if (pending_.size() - at - 5 < length) break;
    const std::string_view payload(pending_.data() + at + 5, length);
    at += 5 + length;
    if (flags & 0x01) return stop(connect_failure("the bridge sent a compressed message; none was asked for"));
    if (flags & 0x02) {
      ended_ = true;
      pending_.clear();
      if (payload.empty()) return false;
      auto end = json::parse(payload);
      if (!end || !end->is_object()) {
        const std::string why = end ? "the end of stream must be a JSON object" : end.error().message;
        return stop(connect_failure("bad end of stream: " + why));
      }
      if (const json::Value* error = end->find("error"); error && !error->is_null())
        return stop(connect_error(json::string_member(*error, "code"), json::string_member(*error, "message"), 0));
      return false;
    }
    if (auto ok = on_message_(payload); !ok) return stop(connect_failure(ok.error().message));
  }
  pending_.erase(0, at);
  return true;
}

ConnectResult<void> EnvelopeReader::finish() {
  if (failure_) return std::unexpected(*failure_);
  if (ended_) return {};
  if (pending_.empty()) return std::unexpected(connect_failure("the stream ended without an end message"));
  return std::unexpected(connect_failure("unexpected EOF"));
}

ConnectClient::ConnectClient(std::string base, std::string token)
    : base_(std::move(base)),
      token_(std::move(token)),
      connections_(std::make_shared<net::HttpConnections>(kConnectIdleConnections, kConnectIdleAge)) {}

net::HttpRequest ConnectClient::post(std::string_view method, std::string_view content_type, std::string body) const {
  net::HttpRequest req;
  req.method = "POST";
  req.url = base_ + "/" + std::string(method);
  req.headers = {{"Content-Type", std::string(content_type)},
                 {"Connect-Protocol-Version", "1"},
                 {"Authorization", "Bearer " + token_, true}};
  req.body = std::move(body);
  req.idle = std::chrono::seconds(0);
  req.max_body = kConnectMessageLimit;
  req.connections = connections_;
  return req;
}

ConnectResult<json::Value> ConnectClient::unary(std::string_view method, const json::Value& request,
                                                std::chrono::milliseconds limit, std::stop_token stop) {
  net::HttpRequest req = post(method, "application/json", json::to_text(request));
  req.total = limit;
  auto reply = net::http_call(req, stop);
  if (!reply) return std::unexpected(connect_failure(reply.error().message));
  if (reply->status != 200) return std::unexpected(connect_http_error(reply->status, reply->body));
  if (reply->body.empty()) return json::Value();
  auto answer = json::parse(reply->body);
  if (!answer) return std::unexpected(connect_failure(answer.error().message));
  return std::move(*answer);
}

ConnectResult<void> ConnectClient::stream(std::string_view method, const json::Value& request, std::stop_token stop,
                                          const EnvelopeReader::OnMessage& on_message) {
  const std::string payload = json::to_text(request);
  std::string body(5, '\0');
  for (int i = 0; i < 4; ++i) body[1 + i] = static_cast<char>((payload.size() >> (8 * (3 - i))) & 0xff);
  body += payload;
  net::HttpRequest req = post(method, "application/connect+json", std::move(body));
  req.read_buffer = kEnvelopeReadBuffer;
  EnvelopeReader reader(on_message);
  // After the end of stream the rest is read and dropped, so the connection
  // stays usable; a failure stops the call.
  auto reply = net::http_call(req, stop, [&](std::string_view piece) {
    reader.feed(piece);
    return !reader.failed();
  });
  if (reader.failed()) return reader.finish();
  if (!reply) return std::unexpected(connect_failure(reply.error().message));
  if (reply->status != 200) return std::unexpected(connect_http_error(reply->status, reply->body));
  return reader.finish();
}

}  // namespace hv::agent

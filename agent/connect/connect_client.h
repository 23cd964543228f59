#pragma once
// The Connect protocol over plain HTTP to the SDK bridge's loopback
// endpoint, JSON messages only: unary calls, and server-streaming calls
// whose messages come in envelopes (a flags byte, a big-endian length, the
// payload). Connections to the bridge are kept for reuse.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "json/value/value.h"
#include "net/http/http_client.h"
#include "platform/core/result.h"

namespace hv::agent {

inline constexpr std::size_t kConnectMessageLimit = std::size_t{64} << 20;

// A failed call. A Connect error from the bridge has a code, a message and
// the HTTP status (0 when it ended a stream); any other failure (transport,
// decoding, framing) only a text.
struct ConnectFailure {
  bool from_bridge = false;
  std::string code;
  std::string message;
  long http = 0;
  std::string text;
};

template <class T>
using ConnectResult = std::expected<T, ConnectFailure>;

ConnectFailure connect_error(std::string code, std::string message, long http);
ConnectFailure connect_failure(std::string text);

// The Connect error of a reply whose status is not 200.
ConnectFailure connect_http_error(long status, std::string_view body);

// Envelopes fed piece by piece: each message goes to the handler, the end
// of stream is read, and anything malformed stops the feed.
class EnvelopeReader {
 public:
  using OnMessage = std::function<Status(std::string_view payload)>;
  explicit EnvelopeReader(OnMessage on_message) : on_message_(std::move(on_message)) {}
  // False once the stream failed or ended; the outcome is then known.
  bool feed(std::string_view bytes);
  bool failed() const { return failure_.has_value(); }
  // The outcome after the body's end.
  ConnectResult<void> finish();

 private:
  bool stop(ConnectFailure failure);
  OnMessage on_message_;
  std::string pending_;
  bool ended_ = false;
  std::optional<ConnectFailure> failure_;
};

class ConnectClient {
 public:
  ConnectClient(std::string base, std::string token);

  const std::string& base() const { return base_; }
  // A unary call; `limit` zero: none beyond the stop token. The answer is
  // null when the body was empty.
  ConnectResult<json::Value> unary(std::string_view method, const json::Value& request, std::chrono::milliseconds limit,
                                   std::stop_token stop = {});
  // A server-streaming call; each message's raw JSON goes to the handler,
  // whose error ends the call with its text.
  ConnectResult<void> stream(std::string_view method, const json::Value& request, std::stop_token stop,
                             const EnvelopeReader::OnMessage& on_message);

 private:
  net::HttpRequest post(std::string_view method, std::string_view content_type, std::string body) const;

  std::string base_;
  std::string token_;
  std::shared_ptr<net::HttpConnections> connections_;
};

}  // namespace hv::agent

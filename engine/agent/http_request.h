#pragma once
// Reading one request of the agent channel: the request line, at most 64
// headers of at most 8,193 bytes a line, and a body of at most 8 MiB, all
// within one deadline. Only the headers that decide the answer are kept.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/agent/forward.h"
#include "platform/core/result.h"

namespace hv::net {
class Socket;
}

namespace hv::engine {

inline constexpr size_t kHeaderLineLimit = 8193;
inline constexpr size_t kMostHeaders = 64;
inline constexpr uint64_t kBodyLimit = 8u << 20;

struct HttpRequest {
  std::string method;
  std::string target = "/";
  bool host_refused = false;  // a Host other than 127.0.0.1, localhost or [::1]
  bool from_web_page = false;  // an Origin header
  std::string content_type;    // lower-cased
  std::string body;
};

// Reads through an 8 KiB buffer; every read waits only for the time left
// before the deadline.
class RequestReader {
 public:
  RequestReader(const net::Socket& socket, AgentClock::time_point deadline) : socket_(socket), deadline_(deadline) {}
  // Takes only what has arrived: one read that does not wait. A request
  // that needs more ends the reading with an error.
  struct OnlyArrived {};
  RequestReader(const net::Socket& socket, OnlyArrived) : socket_(socket), only_arrived_(true) {}
  // Starts with `arrived` (at most 8 KiB), what an OnlyArrived reader took
  // from the socket, then reads on as the first form does.
  RequestReader(const net::Socket& socket, AgentClock::time_point deadline, std::string_view arrived);

  // Every byte an OnlyArrived reader took.
  std::string_view arrived() const { return {buffer_, end_}; }

  // One line with its line end, at most kHeaderLineLimit bytes; 0 at the end
  // of input. A line of the full limit fails with "header line too long".
  Result<size_t> read_header_line(std::string& line);
  // Exactly `n` bytes, or "body shorter than Content-Length".
  Status read_exact(size_t n, std::string& out);

  // After the answer to a request refused part way: ends the sending side
  // and reads and drops what the client still sends, until it closes its
  // side, `most` bytes or `time` have passed. Closing a socket with unread
  // bytes resets the connection, and the client would lose the answer.
  // Nothing is read when the request failed by a time-out or a broken
  // connection.
  void discard_rest(size_t most, AgentClock::duration time);

 private:
  // Refills the buffer; false at the end of input.
  Result<bool> fill();

  const net::Socket& socket_;
  AgentClock::time_point deadline_{};
  bool broken_ = false;  // a read timed out or failed
  bool only_arrived_ = false;
  bool read_once_ = false;
  char buffer_[8192];
  size_t begin_ = 0, end_ = 0;
};

// The whole request, or the text of its 400 answer.
Result<HttpRequest> read_agent_request(RequestReader& reader);

// A Host value the channel serves: 127.0.0.1, localhost or [::1], any case,
// with or without a port.
bool host_allowed(std::string_view value);
// An optional "+" and decimal digits within 64 bits.
std::optional<uint64_t> parse_content_length(std::string_view value);

}  // namespace hv::engine

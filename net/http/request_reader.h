#pragma once
// Reading HTTP requests on a loopback server's connection: the request
// line, at most 64 header lines of at most 8,193 bytes each, then a body of
// a length the head gave, every read waiting only for the time left before
// the reader's deadline. What a server makes of the head (which headers it
// heeds, how large a body it takes) is the server's own.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/result.h"

namespace hv::net {

class Socket;

inline constexpr size_t kHeaderLineLimit = 8193;
inline constexpr size_t kMostHeaders = 64;

using RequestClock = std::chrono::steady_clock;

// Reads through an 8 KiB buffer, which keeps what came after one request
// for the next on the same connection.
class RequestReader {
 public:
  RequestReader(const Socket& socket, RequestClock::time_point deadline) : socket_(socket), deadline_(deadline) {}
  // Takes only what has arrived: one read that does not wait. A request
  // that needs more ends the reading with an error.
  struct OnlyArrived {};
  RequestReader(const Socket& socket, OnlyArrived) : socket_(socket), only_arrived_(true) {}
  // Starts with `arrived` (at most 8 KiB), what an OnlyArrived reader took
  // from the socket, then reads on as the first form does.
  RequestReader(const Socket& socket, RequestClock::time_point deadline, std::string_view arrived);

  // Every byte an OnlyArrived reader took.
  std::string_view arrived() const { return {buffer_, end_}; }
  // For what is read from now on, as for the next request of a connection
  // or the body after its head.
  void set_deadline(RequestClock::time_point deadline) { deadline_ = deadline; }
  // A read timed out or failed: nothing more can be read.
  bool broken() const { return broken_; }

  // One line with its line end, at most kHeaderLineLimit bytes; 0 at the end
  // of input. A line of the full limit fails with "header line too long".
  Result<size_t> read_header_line(std::string& line);
  // Exactly `n` bytes, or "body shorter than Content-Length". Memory is
  // taken as the bytes come, not for what the head claimed.
  Status read_exact(size_t n, std::string& out);

  // After the answer to a request refused part way: ends the sending side
  // and reads and drops what the client still sends, until it closes its
  // side, `most` bytes or `time` have passed. Closing a socket with unread
  // bytes resets the connection, and the client would lose the answer.
  // Nothing is read when the request failed by a time-out or a broken
  // connection.
  void discard_rest(size_t most, RequestClock::duration time);

 private:
  // Refills the buffer; false at the end of input.
  Result<bool> fill();

  const Socket& socket_;
  RequestClock::time_point deadline_{};
  bool broken_ = false;  // a read timed out or failed
  bool only_arrived_ = false;
  bool read_once_ = false;
  char buffer_[8192];
  size_t begin_ = 0, end_ = 0;
};

// What a late request fails with.
inline constexpr std::string_view kRequestLate = "the request did not arrive within 10 s";

// A request line and its headers, up to the empty line or the end of input.
struct RequestHead {
  std::string method;        // the request line's first word
  std::string target = "/";  // its second; "/" when it has none
  // Each header line with a colon: the name as sent, the value without the
  // white space around it; in the order sent.
  std::vector<std::pair<std::string, std::string>> headers;
  uint64_t content_length = 0;  // the last Content-Length; 0 without one
  bool nothing_sent = false;    // the input ended before its first byte

  // The first value of the header `name` (any case); empty without one.
  std::string_view header(std::string_view name) const;
};

// Fails with "too many headers" past kMostHeaders lines, "bad
// Content-Length" for a length that is not one, the line reader's texts
// and the time-out's kRequestLate (the 10 s of the text are the servers'
// own limit).
Result<RequestHead> read_request_head(RequestReader& reader);

// An optional "+" and decimal digits within 64 bits.
std::optional<uint64_t> parse_content_length(std::string_view value);

}  // namespace hv::net

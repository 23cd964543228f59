#pragma once
// The relay's framing: one compact JSON object per line, ended by LF, at
// most 1,048,576 bytes before the LF (a CR before it counts). Lines are
// read through an 8,192-byte receive buffer; one CR that ends a line is
// removed and invalid UTF-8 becomes U+FFFD before a line is parsed.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/net/loopback.h"

namespace hv::net {

inline constexpr std::size_t kRelayLineLimit = 1'048'576;
inline constexpr std::size_t kRelayReceiveBuffer = 8192;

enum class LineEnd {
  Line,     // a line arrived
  Closed,   // the other end closed (or the socket was shut down)
  TooLong,  // a line over the limit
  Failed,   // a read failed, its receive time-out included
};

enum class LineCut {
  Line,      // the next whole line is out
  NeedMore,  // no whole line yet
  TooLong,   // a line over the limit, ended or not
};

// Cuts received bytes into lines: one CR before the LF removed, invalid
// UTF-8 made U+FFFD.
class LineSplitter {
 public:
  explicit LineSplitter(std::size_t limit = kRelayLineLimit) : limit_(limit) {}

  void append(const char* bytes, std::size_t size) { pending_.append(bytes, size); }
  LineCut next(std::string& line);

 private:
  std::size_t limit_;
  std::string pending_;
  std::size_t start_ = 0;    // where the next line begins in pending_
  std::size_t scanned_ = 0;  // bytes from start_ known to hold no LF
};

// Reads one connection's lines in order; the reader owns a share of the
// socket so that another thread may shut it down meanwhile.
class LineReader {
 public:
  explicit LineReader(std::shared_ptr<Socket> socket, std::size_t limit = kRelayLineLimit);

  // The next line into `line`; on Failed, `error` holds the system's text.
  LineEnd next(std::string& line, std::string& error);

 private:
  std::shared_ptr<Socket> socket_;
  LineSplitter lines_;
};

// Empty, or only Unicode white space: both ends skip it without a reply.
bool is_blank_line(std::string_view line);

}  // namespace hv::net

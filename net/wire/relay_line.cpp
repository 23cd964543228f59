#include "net/wire/relay_line.h"

#include <cstring>

#include "platform/net/tcp.h"
#include "platform/text/utf8.h"
#include "platform/text/white_space.h"

namespace hv::net {

LineCut LineSplitter::next(std::string& line) {
  const std::size_t held = pending_.size() - start_;
  if (held > scanned_) {
    const void* lf = std::memchr(pending_.data() + start_ + scanned_, '\n', held - scanned_);
    if (lf) {
      const std::size_t length = static_cast<const char*>(lf) - (pending_.data() + start_);
      if (length > limit_) return LineCut::TooLong;
      std::string_view raw(pending_.data() + start_, length);
      if (raw.ends_with('\r')) raw.remove_suffix(1);
      line = lossy_utf8(raw);
      start_ += length + 1;
      scanned_ = 0;
      // Keep the buffer from growing with every line read.
      if (start_ == pending_.size()) {
        pending_.clear();
        start_ = 0;
      } else if (start_ >= 64 * 1024) {
        pending_.erase(0, start_);
        start_ = 0;
      }
      return LineCut::Line;
    }
    scanned_ = held;
  }
  return scanned_ > limit_ ? LineCut::TooLong : LineCut::NeedMore;
}

LineReader::LineReader(std::shared_ptr<Socket> socket, std::size_t limit)
    : socket_(std::move(socket)), lines_(limit) {}

LineEnd LineReader::next(std::string& line, std::string& error) {
  for (;;) {
    switch (lines_.next(line)) {
      case LineCut::Line: return LineEnd::Line;
      case LineCut::TooLong: return LineEnd::TooLong;
      case LineCut::NeedMore: break;
    }
    char buffer[kRelayReceiveBuffer];
    Result<std::size_t> n = receive_some(*socket_, buffer, sizeof buffer);
    if (!n) {
      error = n.error().message;
      return LineEnd::Failed;
    }
    if (*n == 0) return LineEnd::Closed;
    lines_.append(buffer, *n);
  }
}

bool is_blank_line(std::string_view line) { return trim_white_space(line).empty(); }

}  // namespace hv::net

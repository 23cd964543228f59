#include "agent/session/run.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/fs/files.h"

namespace hv::agent {
namespace {

// Splits the input at line feeds (a carriage return before one is
// dropped); the buffer starts at 64 KiB and doubles up to the line limit.
class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) { buf_.resize(64 << 10); }

  // A line, false at the end, or an error.
  Result<bool> next(std::string& line) {
    for (;;) {
      if (const void* nl = std::memchr(buf_.data() + start_, '\n', end_ - start_)) {
        const std::size_t at = static_cast<const char*>(nl) - buf_.data();
        std::size_t len = at - start_;
        if (len > 0 && buf_[at - 1] == '\r') --len;
        line.assign(buf_.data() + start_, len);
        start_ = at + 1;
        return true;
      }
      if (eof_) {
        if (start_ == end_) return false;
        std::size_t len = end_ - start_;
        if (buf_[end_ - 1] == '\r') --len;
        line.assign(buf_.data() + start_, len);
        start_ = end_;
        return true;
      }
      if (start_ > 0) {
        std::memmove(buf_.data(), buf_.data() + start_, end_ - start_);
        end_ -= start_;
        start_ = 0;
      }
      if (end_ == buf_.size()) {
        if (buf_.size() >= kMaxLineBytes) return fail("a line is longer than 32 MiB");
        buf_.resize(std::min(buf_.size() * 2, kMaxLineBytes));
      }
      const ssize_t n = ::read(fd_, buf_.data() + end_, buf_.size() - end_);
      if (n < 0) {
        if (errno == EINTR) continue;
        return fail(system_error_text(errno));
      }
      if (n == 0) eof_ = true;
      end_ += static_cast<std::size_t>(n);
    }
  }

 private:
  int fd_;
  std::string buf_;
  std::size_t start_ = 0, end_ = 0;
  bool eof_ = false;
};

}  // namespace

Status run(int input_fd, Session& session) {
  session.hello();
  std::thread loop([&session] { session.loop(); });
  LineReader reader(input_fd);
  Status status;
  std::string line;
  for (;;) {
    auto got = reader.next(line);
    if (!got) {
      status = std::unexpected(got.error());
      break;
    }
    if (!*got) break;
    if (line.empty()) continue;
    auto msg = decode_in(line);
    if (!msg) {
      session.fail("bad message from the editor: " + msg.error().message);
      continue;
    }
    if (msg->type == "cancel") {
      session.cancel();
    } else if (msg->type == "login" || msg->type == "login_cancel") {
      session.login(*msg);
    } else {
      if (msg->type == "user") session.received(*msg);
      session.queue().push(std::move(*msg));
    }
  }
  session.cancel();
  session.queue().close();
  loop.join();
  return status;
}

}  // namespace hv::agent

#include "platform/os/output.h"

#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "platform/os/pipe_write.h"

namespace hv {
namespace {

thread_local bool quiet_out = false;

void write_all(int fd, std::string_view text) {
  if (fd == STDOUT_FILENO && quiet_out) return;
  while (!text.empty()) {
    ssize_t n = write_without_sigpipe(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // a closed stream loses the message, never the process
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

void write_line(int fd, std::string_view text) {
  std::string line;
  line.reserve(text.size() + 1);
  line.append(text);
  line.push_back('\n');
  write_all(fd, line);
}

}  // namespace

QuietOutput::QuietOutput() : was_(std::exchange(quiet_out, true)) {}
QuietOutput::~QuietOutput() { quiet_out = was_; }

void out_line(std::string_view text) { write_line(STDOUT_FILENO, text); }
void err_line(std::string_view text) { write_line(STDERR_FILENO, text); }
void out_text(std::string_view text) { write_all(STDOUT_FILENO, text); }
void err_text(std::string_view text) { write_all(STDERR_FILENO, text); }

}  // namespace hv

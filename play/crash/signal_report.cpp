#include "play/crash/signal_report.h"

#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>

#include "play/crash/crash_context.h"

namespace hv::play {
namespace {

// Gathers small pieces and writes them to one descriptor in large writes.
class FdOut {
 public:
  explicit FdOut(int fd) : fd_(fd) {}
  FdOut(const FdOut&) = delete;
  ~FdOut() { flush(); }

  void operator()(std::string_view text) {
    while (!text.empty()) {
      if (used_ == sizeof buffer_) flush();
      const std::size_t n = std::min(text.size(), sizeof buffer_ - used_);
      std::memcpy(buffer_ + used_, text.data(), n);
      used_ += n;
      text.remove_prefix(n);
    }
  }
  void operator()(long long value) {
    char digits[24];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    (*this)(std::string_view(digits, static_cast<std::size_t>(end - digits)));
  }

  void flush() {
    const char* p = buffer_;
    while (used_ > 0) {
      const ssize_t n = ::write(fd_, p, used_);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        failed_ = true;
        break;
      }
      p += n;
      used_ -= static_cast<std::size_t>(n);
    }
    used_ = 0;
  }
  bool failed() const { return failed_; }

 private:
  int fd_;
  bool failed_ = false;
  std::size_t used_ = 0;
  char buffer_[4096];
};

// Opens (making it when missing) the folder `name` in `parent`, never
// through a link.
int open_own_folder(int parent, const char* name) {
  if (::mkdirat(parent, name, 0755) != 0 && errno != EEXIST) return -1;
  return ::openat(parent, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

struct ReportFile {
  int fd = -1;
  std::int64_t seconds = 0;
  char name[48] = {};  // "crash-<seconds>[-<n>].log"
};

// A new file in the crash folder, named as a report in memory would be.
ReportFile create_report_file(int crash_folder) {
  ReportFile file;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  file.seconds = clamp_epoch(now.tv_sec);
  for (int n = 0; n < 100000; ++n) {
    char* p = file.name;
    char* end = file.name + sizeof file.name - 1;
    auto put = [&](std::string_view text) {
      std::memcpy(p, text.data(), text.size());
      p += text.size();
    };
    put("crash-");
    p = std::to_chars(p, end, file.seconds).ptr;
    if (n > 0) {
      put("-");
      p = std::to_chars(p, end, n).ptr;
    }
    put(".log");
    *p = '\0';
    file.fd = ::openat(crash_folder, file.name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (file.fd >= 0 || errno != EEXIST) return file;
  }
  return file;
}

void* g_frames[128];

}  // namespace

[[gnu::noinline]] void report_fatal_signal(int sig, int skip_frames) {
  const CrashContext& ctx = crash_context();
  // "SIGSEGV" and the system's words for it, as the report and stderr say them.
  char name[24] = "SIG";
  if (const char* abbrev = sigabbrev_np(sig)) {
    std::strncat(name, abbrev, sizeof name - 4);
  } else {
    *std::to_chars(name + 3, name + sizeof name - 1, sig).ptr = '\0';
  }
  const char* description = sigdescr_np(sig);
  const std::string_view message = description ? description : "a panic with no message";
  const ThreadLabel thread = current_thread_label();

  FdOut err(STDERR_FILENO);
  err("thread '");
  err(thread.view());
  err("' panicked at signal ");
  err(name);
  err(":\n");
  err(message);
  err("\n");
  err.flush();

  // The stack first, while it is as the fault left it.
  const int frames = ::backtrace(g_frames, 128);

  int halvern = -1, crash = -1;
  ReportFile file;
  const int project = ctx.has_project.load() ? ctx.project_fd.load() : -1;
  if (project >= 0) halvern = open_own_folder(project, ".halvern");
  if (halvern >= 0) crash = open_own_folder(halvern, "crash");
  if (crash >= 0) file = create_report_file(crash);
  bool written = false;
  if (file.fd >= 0) {
    FdOut out(file.fd);
    char what[128];
    std::size_t size = 0;
    for (std::string_view piece : {std::string_view("panic on thread "), thread.view(), std::string_view(" at signal "),
                                   std::string_view(name), std::string_view("\n"), message}) {
      piece = piece.substr(0, sizeof what - size);
      std::memcpy(what + size, piece.data(), piece.size());
      size += piece.size();
    }
    lay_out_report(out, ctx.game.view(), std::string_view(what, size), [&](auto&& fn) { ctx.recent.for_each(fn); },
                   file.seconds);
    out("\n== backtrace\n");
    for (int i = skip_frames + 1, index = 0; i < frames; ++i, ++index) {
      out(static_cast<long long>(index));
      out(": ");
      out.flush();
      ::backtrace_symbols_fd(&g_frames[i], 1, file.fd);  // the frame's line, with no allocation
    }
    out.flush();
    written = !out.failed();
    ::close(file.fd);
  }
  for (int fd : {crash, halvern})
    if (fd >= 0) ::close(fd);

  if (written) {
    err("crash report: ");
    const std::string_view folder = ctx.project.view();
    err(folder);
    err(folder.ends_with('/') ? ".halvern/crash/" : "/.halvern/crash/");
    err(file.name);
    err("\n");
  } else {
    err("could not write a crash report\n");
  }
}

}  // namespace hv::play

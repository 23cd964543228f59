#include "platform/os/stop_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "platform/fs/files.h"

namespace hv {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

int g_write_end = -1;
volatile sig_atomic_t g_received = 0;

void on_stop_signal(int sig) {
  const int saved = errno;
  if (g_received != 0) {
    // A second signal while the first is still being wound down ends the
    // process at once: the signal is blocked while this runs, so it lands
    // with its default action as the handler returns.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    ::sigaction(sig, &dfl, nullptr);
    ::raise(sig);
    errno = saved;
    return;
  }
  g_received = sig;
  const char byte = static_cast<char>(sig);
  // The pipe does not block; once full it is readable anyway.
  [[maybe_unused]] ssize_t n = ::write(g_write_end, &byte, 1);
  errno = saved;
}

}  // namespace

Result<int> catch_stop_signals() {
  static std::mutex mutex;
  static int read_end = -1;
  std::lock_guard lock(mutex);
  if (read_end >= 0) return read_end;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return fail("cannot make the signal pipe: " + system_error_text(errno));
  g_write_end = fds[1];
  struct sigaction sa {};
  sa.sa_handler = on_stop_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int sig : kSignals) ::sigaction(sig, &sa, nullptr);
  read_end = fds[0];
  return read_end;
}

int stop_signal_received() { return g_received; }

void end_by_stop_signal() {
  const int sig = g_received;
  if (sig == 0) return;
  ::signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(sig);
}

}  // namespace hv

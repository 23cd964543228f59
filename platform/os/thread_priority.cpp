#include "platform/os/thread_priority.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

namespace hv {

namespace {

// Read while the program starts, before any thread of ours runs.
const int kProgramStartNice = [] {
  errno = 0;
  const int nice = ::getpriority(PRIO_PROCESS, 0);
  return errno == 0 ? nice : 0;
}();

// What this thread was last set to; unknown until set here, since a thread
// begins at its creator's priority, whatever that was.
thread_local std::optional<ThreadPriority> t_applied;
thread_local bool t_raise_refused = false;

bool set_nice(int nice) { return ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), nice) == 0; }

// Threads and processes a raised thread starts by other means than ours
// (the standard library's, a driver's) begin at nice 0, not at the raised
// level, where the raise went below 0. Asking this needs no privilege.
void reset_priority_of_children() {
  const int policy = ::sched_getscheduler(0);
  if (policy < 0) return;
  sched_param param{};
  if (::sched_getparam(0, &param) != 0) return;
  (void)::sched_setscheduler(0, policy | SCHED_RESET_ON_FORK, &param);
}

}  // namespace

void set_thread_priority(ThreadPriority wanted) {
  if (t_applied == wanted || (wanted == ThreadPriority::Raised && t_raise_refused)) return;
  const int target = wanted == ThreadPriority::Raised    ? kProgramStartNice - 5
                     : wanted == ThreadPriority::Lowered ? std::min(kProgramStartNice + 10, 19)
                                                         : kProgramStartNice;
  if (set_nice(target)) {
    t_applied = wanted;
    if (wanted == ThreadPriority::Raised) reset_priority_of_children();
  } else if (wanted == ThreadPriority::Raised) {
    t_raise_refused = true;
  }
}

int thread_nice() {
  errno = 0;
  const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
  return errno == 0 ? nice : kProgramStartNice;
}

void at_starting_priority(const std::function<void()>& start) {
  const int now = thread_nice();
  if (now >= kProgramStartNice) {
    start();
    return;
  }
  // Lowering is always allowed; coming back needs the privilege this thread
  // was raised with, and without it the thread stays at the starting level.
  const bool lowered = set_nice(kProgramStartNice);
  start();
  if (lowered && !set_nice(now)) {
    t_applied = ThreadPriority::Normal;
    t_raise_refused = true;
  }
}

}  // namespace hv

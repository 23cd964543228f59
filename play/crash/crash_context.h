#pragma once
// The process-wide record a crash report is made from. Its writers hold the
// lock; a fatal signal's handler reads it without the lock and without the
// heap, so everything in it sits in fixed storage: at worst the handler
// reads a line that another thread is writing at that moment.

#include <limits.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string_view>

#include "play/crash/crash_report.h"

namespace hv::play {

// A text of at most N bytes, cut at a character boundary when longer.
template <std::size_t N>
class FixedText {
 public:
  void set(std::string_view text);
  std::string_view view() const { return {text_, std::min(size_.load(std::memory_order_acquire), N)}; }

 private:
  char text_[N] = {};
  std::atomic<std::size_t> size_{0};
};

// The last kRecentLines lines, oldest first.
class RecentRing {
 public:
  void push(std::string_view line);
  void clear();
  // Calls fn(line) for each line, oldest first.
  template <class Fn>
  void for_each(Fn&& fn) const {
    const std::size_t count = std::min(count_.load(std::memory_order_acquire), kRecentLines);
    const std::size_t first = first_.load(std::memory_order_acquire) % kRecentLines;
    for (std::size_t i = 0; i < count; ++i) fn(lines_[(first + i) % kRecentLines].view());
  }

 private:
  FixedText<kRecentLineBytes + 4> lines_[kRecentLines];  // room for " ..."
  std::atomic<std::size_t> first_{0}, count_{0};
};

struct CrashContext {
  std::timed_mutex lock;
  FixedText<1024> game;
  // The project folder as given, and the same folder opened when it was
  // given, which a signal's handler reaches without walking the path.
  std::atomic<bool> has_project{false};
  FixedText<PATH_MAX> project;
  std::atomic<int> project_fd{-1};
  RecentRing recent;
  // The main thread, and the name Linux gives it: the program's.
  std::atomic<int> main_tid{0};
  FixedText<15> main_name;
};

CrashContext& crash_context();

// A crashing thread may hold the lock; never wait for it forever. The lock
// is released however `fn` ends, so a throw inside it leaves it usable.
template <class Fn>
void with_context(Fn&& fn) {
  CrashContext& ctx = crash_context();
  std::unique_lock lock(ctx.lock, std::defer_lock);
  (void)lock.try_lock_for(std::chrono::milliseconds(200));
  fn(ctx);
}

// "main", "unnamed" or the calling thread's name. Safe in a signal handler.
struct ThreadLabel {
  char text[16] = {};
  std::string_view view() const { return text; }
};
ThreadLabel current_thread_label();

// "YYYY-MM-DD HH:MM:SS" for seconds since the epoch (before it counts as 0).
// Safe in a signal handler.
struct TimeText {
  char text[20] = {};
  std::string_view view() const { return text; }
};
TimeText time_text(std::int64_t unix_secs);

std::int64_t clamp_epoch(std::int64_t secs);

// The report's layout, piece by piece into `out` (callable with a
// string_view), up to its backtrace section: the same layout whether the text
// is built in memory or written from a signal handler straight to its file.
// `recent(fn)` calls fn with each recent line, oldest first.
template <class Out, class Recent>
void lay_out_report(Out&& out, std::string_view game, std::string_view what, Recent&& recent,
                    std::int64_t unix_secs) {
  out("Halvern Engine crash report\ngame: ");
  out(game);
  out("\nengine: 0.1.0\ntime: ");
  out(time_text(unix_secs).view());
  out(" UTC\nos: ");
#if defined(__linux__)
  out("linux");
#else
  out("unknown");
#endif
#if defined(__x86_64__)
  out(" x86_64\n");
#elif defined(__aarch64__)
  out(" aarch64\n");
#else
  out(" unknown\n");
#endif
  out("\n== what happened\n");
  out(what);
  out("\n\n== last commands and errors (oldest first)\n");
  bool any = false;
  recent([&](std::string_view line) {
    any = true;
    out(line);
    out("\n");
  });
  if (!any) out("(none)\n");
}

}  // namespace hv::play

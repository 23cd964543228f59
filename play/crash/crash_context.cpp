#include "play/crash/crash_context.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <new>

#include "platform/os/clock.h"
#include "platform/text/utf8.h"

namespace hv::play {

template <std::size_t N>
void FixedText<N>::set(std::string_view text) {
  text = cut_utf8(text, N);
  // A reader meanwhile sees the shorter of the two texts, never bytes past either.
  size_.store(0, std::memory_order_release);
  std::memcpy(text_, text.data(), text.size());
  size_.store(text.size(), std::memory_order_release);
}

template class FixedText<kRecentLineBytes + 4>;
template class FixedText<1024>;
template class FixedText<PATH_MAX>;
template class FixedText<15>;

void RecentRing::push(std::string_view line) {
  const std::size_t count = count_.load(std::memory_order_relaxed);
  const std::size_t first = first_.load(std::memory_order_relaxed);
  if (count < kRecentLines) {
    lines_[(first + count) % kRecentLines].set(line);
    count_.store(count + 1, std::memory_order_release);
    return;
  }
  lines_[first].set(line);  // the oldest goes
  first_.store((first + 1) % kRecentLines, std::memory_order_release);
}

void RecentRing::clear() {
  count_.store(0, std::memory_order_release);
  first_.store(0, std::memory_order_release);
}

CrashContext& crash_context() {
  // In static storage, not the heap, which a signal's handler must not
  // touch; never destroyed, so it lives past static destruction.
  alignas(CrashContext) static unsigned char storage[sizeof(CrashContext)];
  static CrashContext* ctx = new (storage) CrashContext();
  return *ctx;
}

ThreadLabel current_thread_label() {
  ThreadLabel label;
  char name[16] = {};
  (void)::prctl(PR_GET_NAME, name, 0, 0, 0);  // the calling thread's, with no allocation
  const CrashContext& ctx = crash_context();
  const int main_tid = ctx.main_tid.load();
  const bool is_main = main_tid != 0 && ::gettid() == main_tid;
  // Threads start with their creator's name; one never named keeps the program's.
  std::string_view text = name;
  if (text.empty() || text == ctx.main_name.view()) text = is_main ? "main" : "unnamed";
  std::memcpy(label.text, text.data(), std::min(text.size(), sizeof label.text - 1));
  return label;
}

std::int64_t clamp_epoch(std::int64_t secs) { return secs < 0 ? 0 : secs; }

TimeText time_text(std::int64_t unix_secs) {
  const UtcTime t = utc_from_unix(clamp_epoch(unix_secs));
  TimeText out;
  char* p = out.text;
  auto digits = [&p](int value, int width) {
    for (int i = width - 1; i >= 0; --i, value /= 10) p[i] = static_cast<char>('0' + value % 10);
    p += width;
  };
  digits(t.year % 10000, 4);
  *p++ = '-';
  digits(t.month, 2);
  *p++ = '-';
  digits(t.day, 2);
  *p++ = ' ';
  digits(t.hour, 2);
  *p++ = ':';
  digits(t.minute, 2);
  *p++ = ':';
  digits(t.second, 2);
  return out;
}

}  // namespace hv::play

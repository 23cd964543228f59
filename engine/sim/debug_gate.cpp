#include "engine/sim/debug_gate.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <ctime>
#include <utility>

namespace hv::engine {

namespace {

// The operating system's wait-on-address: sleeps while the word still holds
// `expected`, at most `timeout`; spurious wakes only cost another look.
void futex_wait(const std::atomic<int32_t>& word, int32_t expected, std::chrono::milliseconds timeout) {
  static_assert(sizeof(std::atomic<int32_t>) == sizeof(int32_t));
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  ts.tv_nsec = static_cast<long>(timeout.count() % 1000) * 1000000L;
  syscall(SYS_futex, reinterpret_cast<const int32_t*>(&word), FUTEX_WAIT_PRIVATE, expected, &ts,
          nullptr, 0);
}

void futex_wake_all(std::atomic<int32_t>& word) {
  syscall(SYS_futex, reinterpret_cast<int32_t*>(&word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

constexpr std::chrono::milliseconds kParkSlice{200};

}  // namespace

void DebugGate::raise_and_wake() {
  wake_.fetch_add(1);
  futex_wake_all(wake_);
}

void DebugGate::wait_for_wake(int32_t noted, std::chrono::milliseconds timeout) const {
  if (wake_.load() != noted) return;
  futex_wait(wake_, noted, timeout);
}

uint8_t DebugGate::take_debug_pause(DebugStop stop) {
  std::unique_lock lock(mutex_);
  if (released_ || breakpoints_off_ == 1) return kResumeContinue;
  stop.number = ++stops_;
  const std::string file = stop.file;
  const uint32_t line = stop.line;
  events_.push_back({file, "paused", line});
  stop_ = std::move(stop);
  action_ = kResumeNone;
  raise_and_wake();
  uint8_t result;
  for (;;) {
    const uint8_t action = std::exchange(action_, kResumeNone);
    if (action != kResumeNone) {
      result = action;
      break;
    }
    if (released_) {
      result = kResumeContinue;
      break;
    }
    const int32_t noted = wake_.load();
    lock.unlock();
    futex_wait(wake_, noted, kParkSlice);
    lock.lock();
  }
  stop_.reset();
  events_.push_back({file, "resumed", line});
  raise_and_wake();
  return result;
}

bool DebugGate::resume_debug_pause(uint8_t action) {
  std::lock_guard lock(mutex_);
  if (!stop_) return false;
  action_ = action;
  raise_and_wake();
  return true;
}

void DebugGate::release() {
  {
    std::lock_guard lock(mutex_);
    released_ = true;
  }
  raise_and_wake();
}

std::vector<Breakpoint> DebugGate::breakpoints_snapshot() const {
  std::lock_guard lock(mutex_);
  return breakpoints_;
}

void DebugGate::set_breakpoints(std::vector<Breakpoint> breakpoints) {
  std::lock_guard lock(mutex_);
  breakpoints_ = std::move(breakpoints);
  revision_.fetch_add(1);
}

bool DebugGate::toggle_breakpoint(const Breakpoint& at) {
  std::lock_guard lock(mutex_);
  if (breakpoints_off_ == 1) return false;
  if (auto it = std::find(breakpoints_.begin(), breakpoints_.end(), at); it != breakpoints_.end())
    breakpoints_.erase(it);
  else
    breakpoints_.push_back(at);
  revision_.fetch_add(1);
  return true;
}

Status DebugGate::store_breakpoints(std::vector<Breakpoint> breakpoints) {
  std::lock_guard lock(mutex_);
  if (!breakpoints.empty() && breakpoints_off_ == 1) return fail("breakpoints are off in an exported game");
  if (!breakpoints.empty() && unattended_)
    return fail(
        "breakpoints cannot be set in a run that nothing can resume (a play-test or a check); run the game with a "
        "window or with --agent to debug it");
  std::vector<Breakpoint> unique;
  for (Breakpoint& b : breakpoints)
    if (std::find(unique.begin(), unique.end(), b) == unique.end()) unique.push_back(std::move(b));
  breakpoints_ = std::move(unique);
  revision_.fetch_add(1);
  return {};
}

bool DebugGate::armed() const {
  std::lock_guard lock(mutex_);
  return !released_ && breakpoints_off_ == 0 && !breakpoints_.empty();
}

std::optional<DebugStop> DebugGate::wait_for_next_pause(uint64_t count, std::chrono::nanoseconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::unique_lock lock(mutex_);
  for (;;) {
    if (stop_ && stop_->number > count) return stop_;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return std::nullopt;
    const int32_t noted = wake_.load();
    lock.unlock();
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
    futex_wait(wake_, noted, left);
    lock.lock();
  }
}

void DebugGate::set_unattended(bool unattended) {
  std::lock_guard lock(mutex_);
  unattended_ = unattended;
}

std::optional<DebugStop> DebugGate::current_stop() const {
  std::lock_guard lock(mutex_);
  return stop_;
}

uint64_t DebugGate::stops() const {
  std::lock_guard lock(mutex_);
  return stops_;
}

std::vector<DebugGateEvent> DebugGate::take_events() {
  std::lock_guard lock(mutex_);
  return std::exchange(events_, {});
}

void DebugGate::set_breakpoints_off(bool off) {
  std::lock_guard lock(mutex_);
  breakpoints_off_ = off ? 1 : 0;
}

bool DebugGate::released() const {
  std::lock_guard lock(mutex_);
  return released_;
}

}  // namespace hv::engine

#pragma once
// A wake-up shared by several sources: each notifies it when something
// arrives, and one waiter sleeps until any of them did (or it is stopped).
// The waiter then looks at every source without waiting.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stop_token>

namespace hv::agent {

class Wake {
 public:
  void notify() {
    {
      std::lock_guard lock(mutex_);
      ++count_;
    }
    changed_.notify_all();
  }
  std::uint64_t count() {
    std::lock_guard lock(mutex_);
    return count_;
  }
  // Waits until a notify after `seen`, or a stop.
  void wait(std::uint64_t seen, std::stop_token stop) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, stop, [&] { return count_ != seen; });
  }
  // Waits until a notify after `seen` or the deadline; false at the deadline.
  bool wait_until(std::uint64_t seen, std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    return changed_.wait_until(lock, deadline, [&] { return count_ != seen; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::uint64_t count_ = 0;
};

}  // namespace hv::agent

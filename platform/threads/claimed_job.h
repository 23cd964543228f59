#pragma once
// A job put on a worker pool that whoever claims it first runs: a worker
// that picks it up, or a thread that needs it done and will not wait for a
// pool whose threads may all be busy, perhaps waiting on this very job.

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <type_traits>
#include <utility>

#include "platform/threads/pool.h"

namespace hv {

template <class T>
class ClaimedJob {
 public:
  // Puts `work` on `pool`; a worker runs it unless it is claimed first.
  static std::shared_ptr<ClaimedJob> spawn(WorkerPool& pool, std::function<T()> work) {
    std::shared_ptr<ClaimedJob> job(new ClaimedJob(std::move(work)));
    pool.spawn([job] { job->run_here(); });
    return job;
  }

  ClaimedJob(const ClaimedJob&) = delete;
  ClaimedJob& operator=(const ClaimedJob&) = delete;

  // Runs the job on this thread when no one has begun it; whether it did.
  bool run_here() {
    if (claimed_.exchange(true)) return false;
    if constexpr (std::is_void_v<T>) {
      work_();
      done_.set_value();
    } else {
      done_.set_value(work_());
    }
    return true;
  }
  // The job's result, once: run here when no worker has begun it, else
  // waited for.
  T take() {
    run_here();
    return result_.get();
  }
  // Waits until the job has ended or `deadline` has passed; never runs it.
  template <class Clock, class Duration>
  void wait_until(std::chrono::time_point<Clock, Duration> deadline) const {
    result_.wait_until(deadline);
  }
  // Lets the job go: one no worker has begun never runs, one under way is
  // waited for. Nothing may take it after.
  void drop() {
    if (claimed_.exchange(true)) result_.wait();
  }

 private:
  explicit ClaimedJob(std::function<T()> work) : work_(std::move(work)) {}

  std::function<T()> work_;
  std::atomic<bool> claimed_{false};
  std::promise<T> done_;
  std::future<T> result_ = done_.get_future();
};

}  // namespace hv

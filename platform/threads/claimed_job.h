#pragma once
// A job put on a worker pool that whoever claims it first runs: a worker
// that picks it up, or a thread that needs it done and will not wait for a
// pool whose threads may all be busy, perhaps waiting on this very job.
// How the job's end or result reaches the thread that wants it is the
// job's own affair (a count of jobs under way, a promise).

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

#include "platform/threads/pool.h"

namespace hv {

class ClaimedJob {
 public:
  // Puts `work` on `pool`; a worker runs it unless it is claimed first.
  static std::shared_ptr<ClaimedJob> spawn(WorkerPool& pool, std::function<void()> work) {
    std::shared_ptr<ClaimedJob> job(new ClaimedJob(std::move(work)));
    pool.spawn([job] { job->run_here(); });
    return job;
  }

  ClaimedJob(const ClaimedJob&) = delete;
  ClaimedJob& operator=(const ClaimedJob&) = delete;

  // Claims the job; false when someone had claimed it already.
  bool claim() { return !claimed_.exchange(true); }
  // Runs the job on this thread when no one has claimed it; whether it did.
  bool run_here() {
    if (!claim()) return false;
    work_();
    return true;
  }

 private:
  explicit ClaimedJob(std::function<void()> work) : work_(std::move(work)) {}

  std::function<void()> work_;
  std::atomic<bool> claimed_{false};
};

}  // namespace hv

#pragma once
// Work a frame's preparation hands to the worker pool and takes back before
// the frame is returned. Each job is put on the pool as it is started, so a
// worker runs it while the starting thread goes on with its own steps.
// Joining sleeps, without spinning, until the jobs end; a job no worker has
// begun within kPickUpGrace of the join is run on the joining thread, so a
// busy pool holds the frame up no longer than that, and a join made from
// inside the pool cannot wait on itself.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace hv {
class ClaimedJob;
class WorkerPool;
}  // namespace hv

namespace hv::render {

inline constexpr std::chrono::microseconds kPickUpGrace{2000};

class FrameJobs {
 public:
  explicit FrameJobs(WorkerPool& pool);
  // Joins: no job outlives the state it was given.
  ~FrameJobs();
  FrameJobs(const FrameJobs&) = delete;
  FrameJobs& operator=(const FrameJobs&) = delete;

  void start(std::function<void()> job);
  // Every started job has ended when this returns.
  void join();

 private:
  // One count for all the jobs, so the join wakes once when the last ends.
  struct Ends {
    std::mutex lock;
    std::condition_variable ended;
    int running = 0;  // started and not ended
  };

  WorkerPool& pool_;
  std::shared_ptr<Ends> ends_ = std::make_shared<Ends>();
  std::vector<std::shared_ptr<ClaimedJob>> jobs_;
};

}  // namespace hv::render

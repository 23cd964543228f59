#include "render/scene/frame_jobs.h"

#include <atomic>

#include "platform/threads/pool.h"

namespace hv::render {

struct FrameJobs::Job {
  std::function<void()> run;
  // Whoever sets it first runs the job: a worker or the joining thread.
  std::atomic<bool> taken{false};
};

void FrameJobs::run_counted(Job& job, Ends& ends) {
  job.run();
  std::lock_guard hold(ends.lock);
  if (--ends.running == 0) ends.ended.notify_all();
}

FrameJobs::FrameJobs(WorkerPool& pool) : pool_(pool) {}

FrameJobs::~FrameJobs() { join(); }

void FrameJobs::start(std::function<void()> run) {
  auto job = std::make_shared<Job>();
  job->run = std::move(run);
  jobs_.push_back(job);
  {
    std::lock_guard hold(ends_->lock);
    ++ends_->running;
  }
  pool_.spawn([job, ends = ends_] {
    if (!job->taken.exchange(true)) run_counted(*job, *ends);
  });
}

void FrameJobs::join() {
  if (jobs_.empty()) return;
  {
    // A worker woken for a job may not have run yet: the joining thread
    // sleeps a little rather than take the job over at once.
    std::unique_lock hold(ends_->lock);
    ends_->ended.wait_for(hold, kPickUpGrace, [&] { return ends_->running == 0; });
  }
  for (const std::shared_ptr<Job>& job : jobs_) {
    if (!job->taken.exchange(true)) run_counted(*job, *ends_);
  }
  jobs_.clear();
  std::unique_lock hold(ends_->lock);
  ends_->ended.wait(hold, [&] { return ends_->running == 0; });
}

}  // namespace hv::render

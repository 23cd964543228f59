#include "render/scene/frame_jobs.h"

#include "platform/threads/claimed_job.h"

namespace hv::render {

FrameJobs::FrameJobs(WorkerPool& pool) : pool_(pool) {}

FrameJobs::~FrameJobs() { join(); }

void FrameJobs::start(std::function<void()> run) {
  {
    std::lock_guard hold(ends_->lock);
    ++ends_->running;
  }
  std::shared_ptr<ClaimedJob> job;
  try {
    job = ClaimedJob::spawn(pool_, [run = std::move(run), ends = ends_] {
      run();
      std::lock_guard hold(ends->lock);
      if (--ends->running == 0) ends->ended.notify_all();
    });
  } catch (...) {
    // Never started: the join must not wait for it.
    std::lock_guard hold(ends_->lock);
    if (--ends_->running == 0) ends_->ended.notify_all();
    throw;
  }
  jobs_.push_back(std::move(job));
}

void FrameJobs::join() {
  if (jobs_.empty()) return;
  {
    // A worker woken for a job may not have run yet: the joining thread
    // sleeps a little rather than take the job over at once.
    std::unique_lock hold(ends_->lock);
    ends_->ended.wait_for(hold, kPickUpGrace, [&] { return ends_->running == 0; });
  }
  for (const std::shared_ptr<ClaimedJob>& job : jobs_) job->run_here();
  jobs_.clear();
  std::unique_lock hold(ends_->lock);
  ends_->ended.wait(hold, [&] { return ends_->running == 0; });
}

}  // namespace hv::render

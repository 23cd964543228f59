#include "render/scene/frame_jobs.h"

namespace hv::render {

FrameJobs::FrameJobs(WorkerPool& pool) : pool_(pool) {}

FrameJobs::~FrameJobs() { join(); }

void FrameJobs::start(std::function<void()> run) { jobs_.push_back(ClaimedJob<void>::spawn(pool_, std::move(run))); }

void FrameJobs::join() {
  if (jobs_.empty()) return;
  // A worker woken for a job may not have run yet: the joining thread
  // sleeps a little rather than take the job over at once.
  const auto grace_ends = std::chrono::steady_clock::now() + kPickUpGrace;
  for (const auto& job : jobs_) job->wait_until(grace_ends);
  // Every job not yet begun runs here before any under way is waited for.
  for (const auto& job : jobs_) job->run_here();
  for (const auto& job : jobs_) job->take();
  jobs_.clear();
}

}  // namespace hv::render

// The frame's pool jobs: each runs once, all have ended at the join, and a
// pool that cannot take them does not hold the join up.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "platform/threads/pool.h"
#include "render/scene/frame_jobs.h"

namespace hv::render {
namespace {

TEST(FrameJobsTest, EveryJobRunsOnceAndHasEndedAtTheJoin) {
  WorkerPool pool(3, "halvern-test-");
  std::vector<std::atomic<int>> runs(64);
  FrameJobs jobs(pool);
  for (auto& count : runs) {
    jobs.start([&count] {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      count.fetch_add(1);
    });
  }
  jobs.join();
  for (size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i].load(), 1) << "job " << i;
  // A second round on the same jobs object works as the first.
  std::atomic<int> again{0};
  jobs.start([&] { again.fetch_add(1); });
  jobs.join();
  EXPECT_EQ(again.load(), 1);
}

TEST(FrameJobsTest, JobsNoWorkerTookRunOnTheJoiningThread) {
  WorkerPool pool(1, "halvern-test-");
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> held;
  pool.spawn([&held, released] {
    held.set_value();
    released.wait();
  });
  held.get_future().wait();
  std::thread::id ran_on;
  {
    FrameJobs jobs(pool);
    jobs.start([&] { ran_on = std::this_thread::get_id(); });
    jobs.join();
  }
  EXPECT_EQ(ran_on, std::this_thread::get_id());
  release.set_value();
}

TEST(FrameJobsTest, LeavingTheScopeJoins) {
  WorkerPool pool(2, "halvern-test-");
  std::atomic<bool> ended{false};
  {
    FrameJobs jobs(pool);
    jobs.start([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ended = true;
    });
  }
  EXPECT_TRUE(ended.load());
}

}  // namespace
}  // namespace hv::render

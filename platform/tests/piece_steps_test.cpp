#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/tests/held_thread.h"
#include "platform/threads/piece_steps.h"
#include "platform/threads/pool.h"

namespace hv {
namespace {

// What the steps saw: how often each piece ran in each step, and every
// piece that began before the step before it had closed.
struct StepLog {
  explicit StepLog(std::size_t steps, std::size_t pieces) : runs(steps * pieces), pieces(pieces) {
    for (auto& r : runs) r = 0;
  }
  std::vector<std::atomic<int>> runs;
  std::size_t pieces;
  std::atomic<int> closed{0};
  std::atomic<int> early{0};    // a piece begun while its step was not open
  std::atomic<int> unended{0};  // a close that found a piece of its step not run

  std::vector<PieceStep> steps(std::size_t count) {
    std::vector<PieceStep> out;
    for (std::size_t s = 0; s < count; ++s)
      out.push_back({[this, s](std::size_t p) {
                       if (closed.load() != static_cast<int>(s)) ++early;
                       ++runs[s * pieces + p];
                     },
                     [this, s] {
                       for (std::size_t p = 0; p < pieces; ++p)
                         if (runs[s * pieces + p].load() != 1) ++unended;
                       ++closed;
                     }});
    return out;
  }
};

TEST(PieceSteps, EveryPieceRunsOnceAStepAndEachStepClosesBeforeTheNextOpens) {
  WorkerPool pool(4, "hv-steps-");
  for (const std::size_t pieces : {std::size_t{2}, std::size_t{3}, std::size_t{37}}) {
    for (int round = 0; round < 20; ++round) {
      StepLog log(3, pieces);
      const std::vector<PieceStep> steps = log.steps(3);
      run_piece_steps(&pool, pieces, steps);
      EXPECT_EQ(log.closed.load(), 3) << pieces;
      EXPECT_EQ(log.early.load(), 0) << pieces;
      EXPECT_EQ(log.unended.load(), 0) << pieces;
      for (const auto& r : log.runs) EXPECT_EQ(r.load(), 1) << pieces;
    }
  }
}

// The steps need only the threads that are free: with one of the pool's
// threads held by another job, the others do every piece.
TEST(PieceSteps, AThreadHeldElsewhereHoldsNoStepUp) {
  WorkerPool pool(3, "hv-steph-");
  HeldThread held(pool);
  StepLog log(2, 24);
  const std::vector<PieceStep> steps = log.steps(2);
  auto ran = std::async(std::launch::async, [&] { run_piece_steps(&pool, 24, steps); });
  const bool ended = ran.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  held.release();
  ran.wait();
  EXPECT_TRUE(ended) << "the steps waited for the held thread";
  EXPECT_EQ(log.closed.load(), 2);
  for (const auto& r : log.runs) EXPECT_EQ(r.load(), 1);
}

// The caller works beside the pool: with every thread of the pool busy
// elsewhere, it does the whole run itself, and a pool thread that asks for
// a run on its own pool, the others busy, does it alone rather than wait
// for threads that cannot come.
TEST(PieceSteps, WithThePoolsThreadsBusyTheCallerDoesTheRun) {
  WorkerPool pool(2, "hv-stepb-");
  {
    HeldThread first(pool), second(pool);
    StepLog log(2, 8);
    const std::vector<PieceStep> steps = log.steps(2);
    std::thread::id caller;
    auto ran = std::async(std::launch::async, [&] {
      caller = std::this_thread::get_id();
      run_piece_steps(&pool, 8, steps);
    });
    const bool ended = ran.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    first.release();
    second.release();
    ran.wait();
    EXPECT_TRUE(ended) << "the run waited for the pool's busy threads";
    EXPECT_EQ(log.closed.load(), 2);
    for (const auto& r : log.runs) EXPECT_EQ(r.load(), 1);
  }
  HeldThread other(pool);
  auto seen = std::make_shared<std::promise<int>>();
  auto result = seen->get_future();
  pool.spawn([&pool, seen] {
    StepLog log(2, 6);
    const std::vector<PieceStep> steps = log.steps(2);
    run_piece_steps(&pool, 6, steps);
    int once = 0;
    for (const auto& r : log.runs) once += r.load() == 1;
    seen->set_value(once);
  });
  const bool ended = result.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  other.release();
  ASSERT_TRUE(ended) << "a pool thread's run waited for itself";
  EXPECT_EQ(result.get(), 12);
}

// A piece or a close that throws ends the run, and its exception reaches
// the caller rather than leaving the other threads waiting for the step.
TEST(PieceSteps, AFailureEndsTheRunAndReachesTheCaller) {
  WorkerPool pool(4, "hv-stepf-");
  for (WorkerPool* on : {static_cast<WorkerPool*>(nullptr), &pool}) {
    for (const bool in_close : {false, true}) {
      std::atomic<int> later{0};
      const std::vector<PieceStep> steps = {
          {[&](std::size_t p) {
             if (!in_close && p == 3) throw std::runtime_error("piece 3 failed");
           },
           [&] {
             if (in_close) throw std::runtime_error("the close failed");
           }},
          {[&](std::size_t) { ++later; }, {}},
      };
      auto ran = std::async(std::launch::async, [&] { run_piece_steps(on, 8, steps); });
      ASSERT_EQ(ran.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "the run never ended";
      EXPECT_THROW(ran.get(), std::runtime_error);
      EXPECT_EQ(later.load(), 0) << "a step after the failure ran";
    }
  }
}

// Without a pool, or with one piece, everything runs here in order.
TEST(PieceSteps, WithoutAPoolTheStepsRunHereInOrder) {
  WorkerPool pool(4, "hv-stepo-");
  for (WorkerPool* on : {static_cast<WorkerPool*>(nullptr), &pool}) {
    const std::size_t pieces = on ? 1 : 3;
    std::vector<std::string> order;
    std::vector<std::thread::id> threads;
    std::vector<PieceStep> steps;
    for (int s = 0; s < 2; ++s)
      steps.push_back({[&, s](std::size_t p) {
                         order.push_back(std::to_string(s) + ":" + std::to_string(p));
                         threads.push_back(std::this_thread::get_id());
                       },
                       s == 0 ? std::function<void()>([&] { order.push_back("close"); }) : nullptr});
    run_piece_steps(on, pieces, steps);
    const std::vector<std::string> expected =
        on ? std::vector<std::string>{"0:0", "close", "1:0"}
           : std::vector<std::string>{"0:0", "0:1", "0:2", "close", "1:0", "1:1", "1:2"};
    EXPECT_EQ(order, expected);
    for (const std::thread::id id : threads) EXPECT_EQ(id, std::this_thread::get_id());
  }
}

}  // namespace
}  // namespace hv

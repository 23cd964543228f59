#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/system_info.h"
#include "platform/tests/held_thread.h"
#include "platform/threads/channel.h"
#include "platform/threads/claimed_job.h"
#include "platform/threads/named.h"
#include "platform/threads/pool.h"

namespace hv {
namespace {

TEST(ThreadBudget, DividesTheProcessorsBetweenThePools) {
  struct Case {
    std::uint32_t processors;
    ThreadBudget budget;
  };
  // processors, main, background, GI, render.
  const Case cases[] = {
      {0, {4, 2, 1, 1, 2}},       {1, {1, 2, 1, 1, 2}},       {2, {2, 2, 1, 1, 2}},
      {4, {4, 2, 1, 1, 2}},       {8, {8, 4, 2, 2, 2}},       {12, {12, 6, 3, 3, 3}},
      {16, {16, 8, 4, 4, 4}},     {24, {24, 12, 6, 6, 6}},    {40, {40, 24, 8, 8, 8}},
      {64, {64, 48, 8, 8, 8}},
  };
  for (const Case& c : cases) EXPECT_EQ(thread_budget_for(c.processors), c.budget) << c.processors;
  EXPECT_EQ(thread_budget(), thread_budget_for(logical_processors()));
  EXPECT_EQ(&thread_budget(), &thread_budget());
}

TEST(ThreadBudget, CountsOnlyTheProcessorsThisProcessMayRunOn) {
  cpu_set_t before;
  CPU_ZERO(&before);
  ASSERT_EQ(::sched_getaffinity(0, sizeof before, &before), 0);
  EXPECT_EQ(logical_processors(), static_cast<std::uint32_t>(CPU_COUNT(&before)));
  // Narrowed to the first processor allowed, as `taskset -c N` would.
  int first = 0;
  while (!CPU_ISSET(first, &before)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
  const std::uint32_t narrowed = logical_processors();
  ASSERT_EQ(::sched_setaffinity(0, sizeof before, &before), 0);
  EXPECT_EQ(narrowed, 1u);
}

// The names of this process's threads right now, as the system holds them.
std::multiset<std::string> thread_names_now() {
  std::multiset<std::string> names;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (std::getline(comm, name)) names.insert(name);
  }
  return names;
}

int thread_nice(pid_t tid) {
  errno = 0;
  const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
  return errno == 0 ? nice : 1000;
}

TEST(WorkerPool, ThreadsAreStartedAndNamedWhenThePoolIsMade) {
  // The longest render pool: prefix and index within Linux's 15 bytes.
  WorkerPool pool(8, "halvern-render");
  const std::multiset<std::string> names = thread_names_now();
  for (int i = 0; i < 8; ++i) EXPECT_EQ(names.count("halvern-render" + std::to_string(i)), 1u) << i;
  for (const std::string& n : names) EXPECT_LE(n.size(), 15u);
  EXPECT_EQ(pool.threads(), 8);
}

TEST(WorkerPool, OnlyRaisedPoolsRunAboveTheirStartingPriority) {
  const int base = thread_nice(::gettid());
  // Each job reports its thread's name and nice value.
  const auto priorities = [](WorkerPool& pool, const std::string& prefix) {
    std::mutex m;
    std::map<std::string, int> seen;
    pool.parallel_for(400, 1, [&](std::size_t, std::size_t) {
      std::this_thread::sleep_for(std::chrono::microseconds(300));
      const std::string name = thread_name();
      if (!name.starts_with(prefix)) return;  // the calling thread working beside the pool
      std::lock_guard lock(m);
      seen[name] = thread_nice(::gettid());
    });
    return seen;
  };
  WorkerPool raised(3, "hv-raised-", PoolPriority::Raised);
  const std::map<std::string, int> up = priorities(raised, "hv-raised-");
  ASSERT_FALSE(up.empty());
  // Refused without privilege, and that is no failure: the jobs still ran.
  for (const auto& [name, nice] : up) EXPECT_TRUE(nice == base - 5 || nice == base) << name << " " << nice;

  // Workers that served the raised pool come back down in a normal one.
  WorkerPool normal(3, "hv-normal-", PoolPriority::Normal);
  const std::map<std::string, int> plain = priorities(normal, "hv-normal-");
  ASSERT_FALSE(plain.empty());
  for (const auto& [name, nice] : plain) EXPECT_EQ(nice, base) << name;
}

TEST(PoolSlot, AMissingPoolIsReportedOnceAndItsJobsStillRun) {
  int made = 0;
  std::vector<std::string> lines;
  PoolSlot slot(
      [&]() -> Result<std::unique_ptr<WorkerPool>> {
        ++made;
        return fail("no threads left");
      },
      "background builds share the main worker pool", [&](std::string_view line) { lines.emplace_back(line); });
  auto ran = std::make_shared<Channel<std::string>>();
  for (int i = 0; i < 3; ++i) slot.spawn([ran] { ran->send(thread_name()); });
  for (int i = 0; i < 3; ++i) {
    auto name = ran->recv_until(std::chrono::steady_clock::now() + std::chrono::seconds(30));
    ASSERT_TRUE(name) << "job " << i << " never ran";
    EXPECT_TRUE(name->starts_with("halvern-fg-")) << *name;
  }
  EXPECT_EQ(slot.get(), nullptr);
  EXPECT_EQ(made, 1);
  EXPECT_EQ(lines, std::vector<std::string>{"background builds share the main worker pool: no threads left"});
}

TEST(PoolSlot, MakesItsPoolOnceForConcurrentFirstCalls) {
  std::atomic<int> made = 0;
  PoolSlot slot(
      [&] {
        ++made;
        return WorkerPool::make(2, "hv-slot-", PoolPriority::Normal);
      },
      "unused");
  std::vector<std::thread> callers;
  std::vector<WorkerPool*> got(4);
  for (int i = 0; i < 4; ++i) callers.emplace_back([&, i] { got[i] = slot.get(); });
  for (std::thread& t : callers) t.join();
  EXPECT_EQ(made, 1);
  ASSERT_NE(got[0], nullptr);
  for (WorkerPool* p : got) EXPECT_EQ(p, got[0]);
}

// Each call learns its thread's place in the pool: calls running side by
// side on all of a pool's threads have each place once, and the pool waits
// for the calls when it goes.
TEST(WorkerPool, EachSpawnedCallLearnsItsThreadsPlace) {
  struct Round {
    std::mutex m;
    std::condition_variable changed;
    std::multiset<std::size_t> places;
    int left = 0;
  };
  std::atomic<int> calls{0};
  {
    WorkerPool pool(3, "hv-each-");
    for (int round = 0; round < 5; ++round) {
      auto r = std::make_shared<Round>();
      pool.spawn_each(3, [r](std::size_t place) {
        std::unique_lock lock(r->m);
        r->places.insert(place);
        r->changed.notify_all();
        // Held until all three run at once, so that no thread takes two.
        r->changed.wait_for(lock, std::chrono::seconds(10), [&] { return r->places.size() == 3; });
        ++r->left;
        r->changed.notify_all();
      });
      std::unique_lock lock(r->m);
      ASSERT_TRUE(r->changed.wait_for(lock, std::chrono::seconds(30), [&] { return r->left == 3; }));
      EXPECT_EQ(r->places, (std::multiset<std::size_t>{0, 1, 2})) << round;
    }
    // Let go without waiting: the pool waits for these when it goes.
    pool.spawn_each(6, [&](std::size_t) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      ++calls;
    });
  }
  EXPECT_EQ(calls.load(), 6);
}

// A call handed over with a stay keeps its thread awake only until more
// work comes: new work, a call of the same hand-over waiting behind it, or
// the pool going each end the stay at once, where the stay would hold the
// one thread for a minute.
TEST(WorkerPool, AThreadStayingAwakeLeavesForMoreWork) {
  using std::chrono::seconds;
  const auto started = std::chrono::steady_clock::now();
  const auto minute = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::minutes(1));
  {
    // Made before the pool, so that they outlive a call that ran late.
    std::promise<void> first, next, both;
    std::atomic<int> ran{0};
    WorkerPool pool(1, "hv-stay-");
    if (!pool.threads_may_stay()) GTEST_SKIP() << "this machine has too few processors for a thread to stay awake";
    pool.spawn_each(1, [&](std::size_t) { first.set_value(); }, minute);
    first.get_future().wait();
    pool.spawn([&] { next.set_value(); });
    EXPECT_EQ(next.get_future().wait_for(seconds(20)), std::future_status::ready) << "new work ends the stay";

    pool.spawn_each(2, [&](std::size_t) {
      if (++ran == 2) both.set_value();
    }, minute);
    EXPECT_EQ(both.get_future().wait_for(seconds(20)), std::future_status::ready)
        << "the first call stayed while the second waited";
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, seconds(50)) << "the pool waited out its thread's stay";
}

// A pool's threads only stay awake where they leave two processors to the
// rest of the program.
TEST(WorkerPool, ThreadsStayAwakeOnlyWhereTheyLeaveTwoProcessors) {
  const int processors = thread_budget().processors;
  EXPECT_FALSE(WorkerPool(std::max(processors - 1, 1), "hv-nostay-").threads_may_stay());
  if (processors >= 3) {
    EXPECT_TRUE(WorkerPool(processors - 2, "hv-stay-").threads_may_stay());
  }
}

// With the pool's one worker held, a job is the claimer's: run here, it
// runs on this thread; claimed without running, it never runs, not even
// once the worker is free. A job the worker has begun is no one else's.
TEST(ClaimedJob, RunsOnceWhereverItIsClaimedFirst) {
  // Read once the pool has ended, so that every job it was given has had
  // its turn.
  std::atomic<int> runs{0};
  {
    WorkerPool pool(1, "hv-claim-");
    HeldThread held(pool);

    std::thread::id ran_on;
    auto here = ClaimedJob::spawn(pool, [&] {
      ++runs;
      ran_on = std::this_thread::get_id();
    });
    auto dropped = ClaimedJob::spawn(pool, [&] { runs += 100; });
    EXPECT_TRUE(here->run_here());
    EXPECT_EQ(ran_on, std::this_thread::get_id());
    EXPECT_FALSE(here->run_here()) << "a job runs once";
    EXPECT_TRUE(dropped->claim());
    EXPECT_FALSE(dropped->run_here());
    held.release();

    std::promise<void> begun, ended;
    std::promise<void> go;
    std::shared_future<void> going = go.get_future().share();
    auto on_worker = ClaimedJob::spawn(pool, [&, going] {
      begun.set_value();
      going.wait();
      ++runs;
      ended.set_value();
    });
    begun.get_future().wait();
    EXPECT_FALSE(on_worker->run_here());
    EXPECT_FALSE(on_worker->claim());
    go.set_value();
    ended.get_future().wait();
  }
  EXPECT_EQ(runs.load(), 2) << "the dropped job never ran";
}

TEST(ProcessPools, HaveTheBudgetsSizesAndNames) {
  init_main_pool();
  EXPECT_EQ(global_pool().threads(), thread_budget().main);
  WorkerPool* render = render_pool();
  ASSERT_NE(render, nullptr);
  EXPECT_EQ(render->threads(), thread_budget().render);
  EXPECT_EQ(render_pool(), render);
  // Read before the next pool is made (the system's workers are shared, and
  // one that joins another pool takes that pool's name there), and waited
  // for: a worker the system is slow to give joins after the bounded start.
  const auto named = [] { return thread_names_now().count("halvern-render0") >= 1; };
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!named() && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(named());
  WorkerPool* background = background_pool();
  ASSERT_NE(background, nullptr);
  EXPECT_EQ(background->threads(), thread_budget().background);
  auto where = std::make_shared<Channel<std::string>>();
  spawn_background([where] { where->send(thread_name()); });
  auto name = where->recv_until(std::chrono::steady_clock::now() + std::chrono::seconds(30));
  ASSERT_TRUE(name);
  EXPECT_TRUE(name->starts_with("halvern-bg-")) << *name;
}

}  // namespace
}  // namespace hv

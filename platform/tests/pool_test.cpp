#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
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

#include "platform/os/process.h"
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
  for (PoolThreads from : {PoolThreads::Shared, PoolThreads::Own}) {
    // The longest render pool: prefix and index within Linux's 15 bytes (a
    // prefix as long for the shared kind, whose ended workers keep theirs).
    const std::string prefix = from == PoolThreads::Own ? "halvern-render" : "hv-shared-pool";
    WorkerPool pool(8, prefix, ThreadPriority::Normal, from);
    const std::multiset<std::string> names = thread_names_now();
    for (int i = 0; i < 8; ++i) EXPECT_EQ(names.count(prefix + std::to_string(i)), 1u) << prefix << i;
    for (const std::string& n : names) EXPECT_LE(n.size(), 15u);
    EXPECT_EQ(pool.threads(), 8);
  }
}

TEST(WorkerPool, RaisedPoolsRunAboveTheirStartingPriorityAndLoweredOnesBelow) {
  const int base = thread_nice(::gettid());
  // Each job reports its thread's name and nice value.
  const auto priorities = [](WorkerPool& pool, const std::string& prefix) {
    std::mutex m;
    std::map<std::string, int> seen;
    // On a loaded machine the calling thread, working beside the pool, could
    // run every job before a pool thread is scheduled: its jobs wait (for a
    // while) until one has reported.
    std::atomic<bool> reported = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    pool.parallel_for(400, 1, [&](std::size_t, std::size_t) {
      std::this_thread::sleep_for(std::chrono::microseconds(300));
      const std::string name = thread_name();
      if (!name.starts_with(prefix)) {
        while (!reported && std::chrono::steady_clock::now() < until)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return;
      }
      std::lock_guard lock(m);
      seen[name] = thread_nice(::gettid());
      reported = true;
    });
    return seen;
  };
  for (PoolThreads from : {PoolThreads::Shared, PoolThreads::Own}) {
    SCOPED_TRACE(from == PoolThreads::Own ? "own threads" : "shared workers");
    WorkerPool raised(3, "hv-raised-", ThreadPriority::Raised, from);
    const std::map<std::string, int> up = priorities(raised, "hv-raised-");
    ASSERT_FALSE(up.empty());
    // Refused without privilege, and that is no failure: the jobs still ran.
    for (const auto& [name, nice] : up) EXPECT_TRUE(nice == base - 5 || nice == base) << name << " " << nice;

    // A normal pool made by a raised thread runs at the starting priority:
    // workers that served the raised pool come back down, and threads of
    // its own do not take their maker's.
    std::unique_ptr<WorkerPool> normal;
    std::thread([&] {
      set_thread_priority(ThreadPriority::Raised);
      normal = std::make_unique<WorkerPool>(3, "hv-normal-", ThreadPriority::Normal, from);
    }).join();
    const std::map<std::string, int> plain = priorities(*normal, "hv-normal-");
    ASSERT_FALSE(plain.empty());
    for (const auto& [name, nice] : plain) EXPECT_EQ(nice, base) << name;

    // Threads of its own lowered stay ten steps below, whoever made them;
    // the calling thread that works beside them keeps its own.
    if (from != PoolThreads::Own) continue;
    WorkerPool lowered(3, "hv-lowered-", ThreadPriority::Lowered, from);
    const std::map<std::string, int> down = priorities(lowered, "hv-lowered-");
    ASSERT_FALSE(down.empty());
    for (const auto& [name, nice] : down) EXPECT_EQ(nice, std::min(base + 10, 19)) << name;
    EXPECT_EQ(thread_nice(::gettid()), base);
  }
}

// A pool with threads of its own runs a loop on the calling thread and its
// threads, never on more at once than the pool's count, even when the loop
// is made on one of those threads; a chunk that throws stops the chunks not
// begun and its exception reaches the caller; with no threads everything
// runs on the caller.
TEST(WorkerPool, APoolOfItsOwnRunsLoopsOnItsThreadsAndTheCaller) {
  WorkerPool pool(3, "hv-own-", ThreadPriority::Normal, PoolThreads::Own);
  std::atomic<int> running{0}, most{0};
  std::mutex m;
  std::set<std::string> names;
  pool.parallel_for(240, 1, [&](std::size_t, std::size_t) {
    const int now = ++running;
    for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    --running;
    std::lock_guard lock(m);
    names.insert(thread_name());
  });
  EXPECT_LE(most.load(), 3);
  EXPECT_TRUE(names.contains(thread_name())) << "the caller works beside its pool";
  for (const std::string& n : names) EXPECT_TRUE(n == thread_name() || n.starts_with("hv-own-")) << n;

  // Made on the pool's own threads, all at once: each caller finishes its
  // loop even when every other thread is busy with one too.
  auto done = std::make_shared<Channel<std::size_t>>();
  for (int k = 0; k < 3; ++k)
    pool.spawn([&pool, done] {
      std::atomic<std::size_t> sum{0};
      pool.parallel_for(1000, 10, [&](std::size_t b, std::size_t e) { sum += e - b; });
      done->send(sum.load());
    });
  for (int k = 0; k < 3; ++k) {
    const auto sum = done->recv_until(std::chrono::steady_clock::now() + std::chrono::seconds(30));
    ASSERT_TRUE(sum) << "a loop made on the pool's own thread never ended";
    EXPECT_EQ(*sum, 1000u);
  }

  // 100 in chunks of 9: the first throws at once, while the others each
  // take 5 ms, so that at most the two chunks begun beside it end.
  std::atomic<int> after{0};
  EXPECT_THROW(pool.parallel_for(100, 1,
                                 [&](std::size_t b, std::size_t) {
                                   if (b == 0) throw std::runtime_error("chunk 0");
                                   std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                   ++after;
                                 }),
               std::runtime_error);
  EXPECT_LT(after.load(), 11) << "the chunks not begun still ran";
  std::atomic<int> again{0};
  pool.parallel_for(100, 1, [&](std::size_t b, std::size_t e) { again += static_cast<int>(e - b); });
  EXPECT_EQ(again.load(), 100) << "the pool is still whole after a throw";

  WorkerPool none(0, "hv-none-", ThreadPriority::Normal, PoolThreads::Own);
  EXPECT_EQ(none.threads(), 1);
  std::thread::id ran_on;
  none.spawn([&] { ran_on = std::this_thread::get_id(); });
  EXPECT_EQ(ran_on, std::this_thread::get_id());
  std::set<std::thread::id> loop_on;
  none.parallel_for(100, 1, [&](std::size_t, std::size_t) { loop_on.insert(std::this_thread::get_id()); });
  EXPECT_EQ(loop_on, std::set<std::thread::id>{std::this_thread::get_id()});
  // What a job throws there reaches the one spawning it; the pool still
  // ends, waiting for nothing (its count of calls would hang it otherwise).
  std::atomic<int> each{0};
  EXPECT_THROW(none.spawn_each(3,
                               [&](std::size_t) {
                                 if (++each == 2) throw std::runtime_error("the second call");
                               }),
               std::runtime_error);
  EXPECT_EQ(each.load(), 2) << "the calls after the one that threw are not made";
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
        return WorkerPool::make(2, "hv-slot-", ThreadPriority::Normal);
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
  for (PoolThreads from : {PoolThreads::Shared, PoolThreads::Own}) {
  SCOPED_TRACE(from == PoolThreads::Own ? "own threads" : "shared workers");
  std::atomic<int> calls{0};
  {
    WorkerPool pool(3, "hv-each-", ThreadPriority::Normal, from);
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

// This process's threads right now: name and nice value of each.
std::multimap<std::string, int> threads_now() {
  std::multimap<std::string, int> threads;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (!std::getline(comm, name)) continue;
    threads.emplace(name, thread_nice(static_cast<pid_t>(std::stoi(task.path().filename().string()))));
  }
  return threads;
}

// What is wrong with the process's pool threads: each of a pool's places
// held by one thread of that pool's name, at that pool's priority.
std::string pool_thread_faults(const std::multimap<std::string, int>& threads, int raised, int normal,
                               bool with_background) {
  std::string faults;
  const ThreadBudget& budget = thread_budget();
  const auto expect = [&](const std::string& prefix, int count, int nice) {
    int named = 0;
    for (const auto& [name, n] : threads) {
      if (!name.starts_with(prefix) || name.size() == prefix.size() ||
          !std::isdigit(static_cast<unsigned char>(name[prefix.size()])))
        continue;
      ++named;
      if (n != nice) faults += name + " runs at nice " + std::to_string(n) + ", not " + std::to_string(nice) + "\n";
    }
    if (named != count) faults += std::to_string(named) + " threads are " + prefix + "N, not " + std::to_string(count) + "\n";
    for (int i = 0; i < count; ++i)
      if (threads.count(prefix + std::to_string(i)) != 1)
        faults += prefix + std::to_string(i) + " is held by " + std::to_string(threads.count(prefix + std::to_string(i))) +
                  " threads\n";
  };
  expect("halvern-fg-", budget.main, raised);
  expect("halvern-render", budget.render, raised);
  if (with_background) expect("halvern-bg-", budget.background, normal);
  return faults;
}

// Run in a process of its own (the pools are the process's): the main and
// render pools have each of their threads from the start, under their own
// names at raised priority, and keep them while the background pool and
// the main pool work; the main thread is raised with them, and a thread or
// child process it starts begins at the starting priority again.
int check_process_pools() {
  const int normal = thread_nice(::gettid());
  init_main_pool();
  WorkerPool* render = render_pool();
  if (global_pool().threads() != thread_budget().main || render == nullptr ||
      render->threads() != thread_budget().render || render_pool() != render) {
    std::fprintf(stderr, "the main and render pools are not the budget's, made once\n");
    return 1;
  }
  const int raised = thread_nice(::gettid());
  if (raised != normal - 5 && raised != normal) {
    std::fprintf(stderr, "the main thread runs at nice %d, started at %d\n", raised, normal);
    return 1;
  }
  // A worker the system is slow to give joins after the pool's bounded start.
  const auto settled = [&](bool with_background) {
    std::string faults;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
      faults = pool_thread_faults(threads_now(), raised, normal, with_background);
      if (faults.empty()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < give_up);
    return faults;
  };
  std::string faults = settled(false);
  if (!faults.empty()) {
    std::fprintf(stderr, "after start-up:\n%s", faults.c_str());
    return 1;
  }

  WorkerPool* background = background_pool();
  if (background == nullptr || background->threads() != thread_budget().background) {
    std::fprintf(stderr, "no background pool of the budget's size\n");
    return 1;
  }
  auto where = std::make_shared<Channel<std::string>>();
  for (int i = 0; i < 3 * thread_budget().background; ++i)
    spawn_background([where] {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      where->send(thread_name());
    });
  std::atomic<int> sum{0};
  global_pool().parallel_for(20000, 1, [&](std::size_t b, std::size_t e) { sum += static_cast<int>(e - b); });
  for (int i = 0; i < 3 * thread_budget().background; ++i) {
    auto name = where->recv_until(std::chrono::steady_clock::now() + std::chrono::seconds(30));
    if (!name || !name->starts_with("halvern-bg-")) {
      std::fprintf(stderr, "a background job ran on %s\n", name ? name->c_str() : "no thread");
      return 1;
    }
  }
  faults = settled(true);
  if (!faults.empty()) {
    std::fprintf(stderr, "after background and main pool work:\n%s", faults.c_str());
    return 1;
  }

  int started_at = 1000;
  spawn_named("hv-started", [&] { started_at = thread_nice(::gettid()); }).join();
  // A thread of the standard library's begins at nice 0 (the starting one here).
  const int async_at = std::async(std::launch::async, [] { return thread_nice(::gettid()); }).get();
  if (normal == 0 && async_at != 0) {
    std::fprintf(stderr, "a thread of std::async began at nice %d\n", async_at);
    return 1;
  }
  Result<CapturedRun> child = run_captured({.program = "sh", .args = {"-c", "cut -d' ' -f19 /proc/self/stat"}});
  const int child_at = child && child->status == 0 ? std::atoi(child->out.c_str()) : 1000;
  if (started_at != normal || child_at != normal) {
    std::fprintf(stderr, "a thread began at nice %d and a child process at %d, not %d\n", started_at, child_at, normal);
    return 1;
  }
  return 0;
}

TEST(ProcessPools, EachThreadKeepsOnePoolsNameAndPriority) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(check_process_pools()), ::testing::ExitedWithCode(0), "");
}

// Run where raising is refused (as an unprivileged user; as root, after
// becoming one): raised pools of either kind still start and run their
// work, at the priority they began at, and so does a raised thread.
int check_refused_raise() {
  if (::geteuid() == 0) (void)(::setgid(65534) == 0 && ::setuid(65534) == 0);
  const int normal = thread_nice(::gettid());
  set_thread_priority(ThreadPriority::Raised);
  if (thread_nice(::gettid()) != normal) {
    // Root that may not become another user (some containers): nothing to see.
    std::fprintf(stderr, "this process may raise its threads: nothing is refused\n");
    return ::geteuid() == 0 ? 0 : 1;
  }
  for (PoolThreads from : {PoolThreads::Shared, PoolThreads::Own}) {
    WorkerPool pool(3, "hv-refused-", ThreadPriority::Raised, from);
    std::mutex m;
    std::set<int> nices;
    std::atomic<int> items{0};
    pool.parallel_for(300, 1, [&](std::size_t b, std::size_t e) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      items += static_cast<int>(e - b);
      std::lock_guard lock(m);
      nices.insert(thread_nice(::gettid()));
    });
    auto done = std::make_shared<Channel<int>>();
    pool.spawn([done] { done->send(thread_nice(::gettid())); });
    const auto spawned = done->recv_until(std::chrono::steady_clock::now() + std::chrono::seconds(30));
    if (items != 300 || !spawned || *spawned != normal || nices != std::set<int>{normal}) {
      std::fprintf(stderr, "a raised pool refused its raise ran %d of 300 items\n", items.load());
      return 1;
    }
  }
  return 0;
}

TEST(ProcessPools, ARefusedRaiseLeavesThreadsWorkingAtTheirPriority) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(check_refused_raise()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace hv

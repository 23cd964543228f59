#pragma once
// The data-parallel worker pools. Work submitted to a pool runs on at most
// the pool's thread count, never on more threads than that.
//
// The processors are divided once between the program's pools: the main
// worker pool (frame work, mips, the simulation's parallel steps), the
// render pool (held so that its threads and the main thread run above
// normal priority; no work is scheduled on it), the background pool
// (terrain and level-of-detail builds) and the global-illumination pool,
// which the scene renderer makes itself from its share. The main pool runs
// on the data-parallel library's workers; the others have threads of their
// own, so that every thread keeps one pool's name and priority.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/core/result.h"
#include "platform/os/thread_priority.h"

namespace hv {

struct ThreadBudget {
  int processors = 4;
  int main = 2;
  int background = 1;
  int gi = 1;
  int render = 2;
  bool operator==(const ThreadBudget&) const = default;
};

// The division for a machine with `processors` logical processors (4 when
// 0): a quarter, clamped to 1..8, for each of background and GI, the rest
// (at least 2) for the main pool; the render pool min(processors / 4, 8),
// at least 2.
ThreadBudget thread_budget_for(std::uint32_t processors);
// This machine's budget, computed on first use and kept.
const ThreadBudget& thread_budget();

// Where a pool's threads come from.
enum class PoolThreads : std::uint8_t {
  // The data-parallel library's workers, which every shared pool draws on: a
  // worker takes the name and priority of the pool it works for. Only the
  // main worker pool is shared in the program.
  Shared,
  // Threads started for the pool alone, which run nothing else.
  Own,
};

// Remembers which of a pool's threads ran each chunk of a loop, so that the
// next loop over the same range, given the same affinity, hands each chunk
// to the thread that ran it before where that thread is free, and finds the
// chunk's data still in that thread's cache. Owned by the loop's owner and
// used with one pool; a thread that is busy still has its chunks taken by
// the others.
class PieceAffinity {
 public:
  PieceAffinity();
  ~PieceAffinity();
  PieceAffinity(const PieceAffinity&) = delete;
  PieceAffinity& operator=(const PieceAffinity&) = delete;

 private:
  friend class WorkerPool;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

class WorkerPool {
 public:
  // Worker threads are named <thread_prefix><index> (Linux keeps 15 bytes of
  // a name, so prefix and index must fit there). The threads are started
  // here, so their names, priority and count hold from the start. A raised
  // priority the system refuses leaves the threads at normal priority. A
  // pool of its own with no threads runs its work on the threads that hand
  // it over, and what a spawned job throws there reaches the one spawning.
  explicit WorkerPool(int threads, std::string thread_prefix = "halvern-fg-",
                      ThreadPriority priority = ThreadPriority::Normal, PoolThreads from = PoolThreads::Shared);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // As the constructor, with a failure of the underlying pool as an error.
  static Result<std::unique_ptr<WorkerPool>> make(int threads, std::string thread_prefix, ThreadPriority priority,
                                                  PoolThreads from = PoolThreads::Shared);

  int threads() const;
  // Calls fn(begin, end) over [0, n) in chunks of at least `grain`, on the
  // pool's threads, and returns when all chunks are done.
  void parallel_for(std::size_t n, std::size_t grain,
                    const std::function<void(std::size_t, std::size_t)>& fn);
  // As above, each chunk placed where `affinity` saw it run last.
  void parallel_for(std::size_t n, std::size_t grain, const std::function<void(std::size_t, std::size_t)>& fn,
                    PieceAffinity& affinity);
  // Runs `job` on one of the pool's threads and returns at once. The pool,
  // when it goes, waits for the jobs spawned on it to end.
  void spawn(std::function<void()> job);
  // Hands `count` calls of `job` to the pool's threads and returns at once.
  // Each call is given the place in the pool (0 to threads() - 1) of the
  // thread that runs it, which a thread keeps from one hand-over to the
  // next as far as the pool allows. The pool, when it goes, waits for them.
  //
  // With `stay`, each call's thread stays awake afterwards, spinning, until
  // work wants the pool's threads (a call handed over and not begun, a loop
  // running) or `stay` has passed: for work that comes in quick bursts,
  // where a thread that went to sleep between two would wake too late for
  // the next (waking one can take longer than the work it is woken for). A
  // thread staying holds its place in the pool; the pool going ends every
  // stay. Only where threads_may_stay().
  void spawn_each(std::size_t count, std::function<void(std::size_t place)> job,
                  std::chrono::microseconds stay = {});
  // Whether the pool's threads leave two of the machine's processors to the
  // rest of the program: elsewhere a thread staying awake would take a
  // processor from a thread that works, and no thread stays. A pool with
  // threads of its own never keeps them awake.
  bool threads_may_stay() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A pool made on first use, kept for the life of the process, or nothing
// when it could not be made: then `failure` and the reason are reported once
// (on standard error unless another sink is given) and its jobs go to the
// main worker pool. Concurrent first calls make the pool once.
class PoolSlot {
 public:
  using Maker = std::function<Result<std::unique_ptr<WorkerPool>>()>;
  using Sink = std::function<void(std::string_view line)>;
  PoolSlot(Maker make, std::string failure, Sink report = {});

  // The pool, made now if this is the first call; null when making it failed.
  WorkerPool* get();
  // The pool when it has been made; never makes it.
  WorkerPool* existing() const;
  // Runs `job` on the slot's pool, or on the main worker pool without one;
  // the caller does not wait.
  void spawn(std::function<void()> job);

 private:
  Maker make_;
  std::string failure_;
  Sink report_;
  std::once_flag once_;
  std::unique_ptr<WorkerPool> pool_;
  std::atomic<WorkerPool*> made_{nullptr};
};

// Makes the main worker pool (the budget's main threads, "halvern-fg-N",
// above normal priority). The program entry calls it first thing; any
// earlier use of global_pool() makes it the same way. A pool that cannot be
// made is reported and the default-sized pool is used.
void init_main_pool();
// The main worker pool.
WorkerPool& global_pool();

// The render pool ("halvern-render0" ..., above normal priority); the first
// call also raises the calling thread, the main thread, above normal. Null
// when it could not be made.
WorkerPool* render_pool();
// The render pool's threads, 0 while it has not been made (asking does not make it).
int existing_render_pool_threads();
// The background pool ("halvern-bg-N", normal priority), made on first use;
// null when it could not be made.
WorkerPool* background_pool();
// Runs `job` on the background pool, or on the main worker pool when there
// is none; the caller does not wait (results come back over its own channel).
void spawn_background(std::function<void()> job);

}  // namespace hv

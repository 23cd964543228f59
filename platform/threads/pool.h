#pragma once
// The data-parallel worker pool. Work submitted here runs on at most the
// pool's thread budget, never on more threads than that.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "platform/core/result.h"

namespace hv {

// Worker threads for a machine with `logical_cpus` processors (4 when the
// system reports 0): leave 2 x clamp(N/4, 1, 8) for the program's own
// threads, and never fewer than 2 workers.
int thread_budget(int logical_cpus);
// The budget for this machine.
int thread_budget();

class WorkerPool {
 public:
  // Worker threads are named <thread_prefix><index>.
  explicit WorkerPool(int threads, std::string thread_prefix = "halvern-fg-");
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  int threads() const;
  // Calls fn(begin, end) over [0, n) in chunks of at least `grain`, on the
  // pool's threads, and returns when all chunks are done.
  void parallel_for(std::size_t n, std::size_t grain,
                    const std::function<void(std::size_t, std::size_t)>& fn);
  // Runs `job` on one of the pool's threads and returns at once. The pool,
  // when it goes, waits for the jobs spawned on it to end.
  void spawn(std::function<void()> job);

 private:

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The process-wide pool; built on first use with thread_budget() threads.
WorkerPool& global_pool();

}  // namespace hv

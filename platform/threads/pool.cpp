#include "platform/threads/pool.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <tbb/task_scheduler_observer.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "platform/threads/named.h"
#include "platform/threads/signal_stack.h"

namespace hv {

int thread_budget(int logical_cpus) {
  int n = logical_cpus > 0 ? logical_cpus : 4;
  int reserve = std::clamp(n / 4, 1, 8);
  int rest = std::max(n - 2 * reserve, 0);
  return std::max(rest, 2);
}

int thread_budget() { return thread_budget(static_cast<int>(std::thread::hardware_concurrency())); }

namespace {

// Names each worker thread as it first joins the pool ("halvern-fg-0", ...),
// gives it an alternate signal stack and raises its priority above normal
// where the system allows it.
class WorkerSetup final : public tbb::task_scheduler_observer {
 public:
  WorkerSetup(tbb::task_arena& arena, std::string prefix)
      : tbb::task_scheduler_observer(arena), prefix_(std::move(prefix)) {
    observe(true);
  }
  ~WorkerSetup() override { observe(false); }

  void on_scheduler_entry(bool worker) override {
    // By serial number, not address: a pool made where an ended one lived
    // must still name the threads it borrows.
    thread_local std::uint64_t set_up_by = 0;
    if (!worker || set_up_by == serial_) return;
    set_up_by = serial_;
    set_thread_name(prefix_ + std::to_string(next_++));
    ensure_signal_stack();
    // Needs privilege on most systems; without it the thread keeps its priority.
    (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), -5);
  }

 private:
  static inline std::atomic<std::uint64_t> serials_{0};
  const std::uint64_t serial_ = ++serials_;
  std::string prefix_;
  std::atomic<int> next_{0};
};

}  // namespace

// Only this file sees the layout, so the member of a file-local type is safe;
// a unity build, which includes this file, would otherwise warn about it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"
struct WorkerPool::Impl {
  Impl(int n, std::string prefix) : threads(std::max(n, 1)), arena(threads), setup(arena, std::move(prefix)) {}
  int threads;
  tbb::task_arena arena;
  WorkerSetup setup;
  // Jobs handed to spawn() that have not ended yet: the pool outlives them.
  std::mutex jobs_mutex;
  std::condition_variable jobs_ended;
  int jobs_running = 0;
};
#pragma GCC diagnostic pop

WorkerPool::WorkerPool(int threads, std::string thread_prefix)
    : impl_(std::make_unique<Impl>(threads, std::move(thread_prefix))) {}
// A spawned job may still be running when its pool goes, the process-wide
// one at exit included: wait for it, or it would go on in a torn-down arena.
// Spawned jobs watch for being abandoned, so the wait is short.
WorkerPool::~WorkerPool() {
  std::unique_lock lock(impl_->jobs_mutex);
  impl_->jobs_ended.wait(lock, [&] { return impl_->jobs_running == 0; });
}

int WorkerPool::threads() const { return impl_->threads; }

void WorkerPool::parallel_for(std::size_t n, std::size_t grain,
                              const std::function<void(std::size_t, std::size_t)>& fn) {
  if (n == 0) return;
  grain = std::max<std::size_t>(grain, 1);
  if (n <= grain) {
    fn(0, n);
    return;
  }
  impl_->arena.execute([&] {
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, grain),
                      [&](const tbb::blocked_range<std::size_t>& r) { fn(r.begin(), r.end()); });
  });
}

void WorkerPool::spawn(std::function<void()> job) {
  Impl* impl = impl_.get();
  {
    std::lock_guard lock(impl->jobs_mutex);
    ++impl->jobs_running;
  }
  const auto one_ended = [impl] {
    std::lock_guard lock(impl->jobs_mutex);
    if (--impl->jobs_running == 0) impl->jobs_ended.notify_all();
  };
  // The arena keeps its copy of the task past the job's end; the job's own
  // state is let go inside it, before the pool hears that the job ended.
  auto held = std::make_shared<std::function<void()>>(std::move(job));
  try {
    impl->arena.enqueue([one_ended, held] {
      struct Ended {
        const decltype(one_ended)& report;
        ~Ended() { report(); }
      } ended{one_ended};
      const std::function<void()> run = std::exchange(*held, nullptr);
      run();
    });
  } catch (...) {
    one_ended();
    throw;
  }
}

namespace {
std::once_flag g_pool_once;
std::unique_ptr<WorkerPool> g_pool;

// Workers build buffers every tick (posed meshes, particle lists) that
// another thread frees soon after. By default the allocator hands the freed
// top of each worker's heap back to the system and takes it again the next
// tick, a page fault per page: with two hundred skinned entities that cost
// three times the skinning itself. Keep up to this much mapped instead.
void keep_freed_memory_mapped() {
  (void)::mallopt(M_MMAP_THRESHOLD, 32 << 20);
  (void)::mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

std::unique_ptr<WorkerPool> make_global_pool(int threads) {
  keep_freed_memory_mapped();
  return std::make_unique<WorkerPool>(threads);
}
}  // namespace

WorkerPool& global_pool() {
  std::call_once(g_pool_once, [] {
    g_pool = make_global_pool(thread_budget());
  });
  return *g_pool;
}

}  // namespace hv

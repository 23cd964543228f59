#include "platform/threads/pool.h"

#include <tbb/blocked_range.h>
#include <tbb/global_control.h>
#include <tbb/info.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <tbb/task_scheduler_observer.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/os/output.h"
#include "platform/os/system_info.h"
#include "platform/threads/named.h"
#include "platform/threads/own_threads.h"
#include "platform/threads/signal_stack.h"
#include "platform/threads/spin.h"

namespace hv {

ThreadBudget thread_budget_for(std::uint32_t processors) {
  const int n = processors > 0 ? static_cast<int>(std::min<std::uint32_t>(processors, 1u << 16)) : 4;
  const int quarter = std::clamp(n / 4, 1, 8);
  ThreadBudget b;
  b.processors = n;
  b.main = std::max(n - 2 * quarter, 2);
  b.background = quarter;
  b.gi = quarter;
  b.render = std::max(std::min(n / 4, 8), 2);
  return b;
}

const ThreadBudget& thread_budget() {
  static const ThreadBudget budget = thread_budget_for(logical_processors());
  return budget;
}

namespace {

// oneTBB's workers are shared by every arena. Their number is held to the
// threads of the shared pools alive, so that a worker keeps one place (and
// one name) in the main pool instead of the pool's places going round more
// workers than it has; with more shared pools alive (tests make their own)
// it grows, and it is never lowered. The limit object is left to the end of
// the process.
std::mutex g_limit_mutex;
tbb::global_control* g_limit = nullptr;
int g_limit_value = 0;
int g_pool_threads = 0;

void claim_pool_threads(int n) {
  std::lock_guard lock(g_limit_mutex);
  g_pool_threads += n;
  // One more for a thread that calls into a pool and works beside it.
  const int wanted = g_pool_threads + 1;
  if (wanted <= g_limit_value) return;
  auto* next = new tbb::global_control(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(wanted));
  delete std::exchange(g_limit, next);
  g_limit_value = wanted;
}

void release_pool_threads(int n) {
  std::lock_guard lock(g_limit_mutex);
  g_pool_threads -= n;
}

// oneTBB is not built for the thread sanitizer, which so cannot see that
// what a worker is handed (a job, the pool's setup) was made before the
// worker reads it: told here.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
void handed_over(void* job) { __tsan_release(job); }
void taken_over(void* job) { __tsan_acquire(job); }
#else
void handed_over(void*) {}
void taken_over(void*) {}
#endif

// Names each worker thread as it first joins the pool ("halvern-fg-0", ...,
// in the order they come), gives it an alternate signal stack and sets the
// pool's priority. A worker keeps its name when it comes back, whichever of
// the pool's places it takes then; one that moves on to another shared pool
// takes that pool's name and priority there.
class WorkerSetup final : public tbb::task_scheduler_observer {
 public:
  WorkerSetup(tbb::task_arena& arena, std::string prefix, ThreadPriority priority)
      : tbb::task_scheduler_observer(arena), prefix_(std::move(prefix)), priority_(priority) {
    handed_over(this);
    observe(true);
  }
  ~WorkerSetup() override { observe(false); }

  void on_scheduler_entry(bool worker) override {
    if (!worker) return;
    taken_over(this);
    // By serial number, not address: a pool made where an ended one lived
    // must still name the threads it borrows.
    thread_local std::uint64_t named_for = 0;
    thread_local int named_index = -1;
    if (named_for != serial_) {
      named_for = serial_;
      named_index = next_.fetch_add(1, std::memory_order_relaxed);
      set_thread_name(prefix_ + std::to_string(named_index));
      ensure_signal_stack();
    }
    set_thread_priority(priority_);
  }

 private:
  static inline std::atomic<std::uint64_t> serials_{0};
  const std::uint64_t serial_ = ++serials_;
  std::string prefix_;
  ThreadPriority priority_;
  std::atomic<int> next_{0};
};

}  // namespace

// Only this file sees the layout, so the member of a file-local type is safe;
// a unity build, which includes this file, would otherwise warn about it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"
struct WorkerPool::Impl {
  Impl(int n, std::string prefix, ThreadPriority priority, PoolThreads from) : threads(std::max(n, 1)) {
    if (from == PoolThreads::Own) {
      // None: the calls run on the thread that makes them, as one would.
      own.emplace(std::max(n, 0), prefix, priority);
      return;
    }
    shared.emplace(threads, std::move(prefix), priority);
    may_stay = threads + 2 <= thread_budget().processors;
  }
  struct Claim {
    int n;
    explicit Claim(int count) : n(count) { claim_pool_threads(n); }
    ~Claim() { release_pool_threads(n); }
  };
  // A pool on oneTBB's shared workers. No slot is kept for a calling
  // thread, so all `threads` workers can join.
  struct Shared {
    Shared(int n, std::string prefix, ThreadPriority priority)
        : claim(n), arena(n, 0), setup(arena, std::move(prefix), priority) {}
    Claim claim;
    tbb::task_arena arena;
    WorkerSetup setup;
  };
  int threads;
  std::optional<Shared> shared;
  std::optional<OwnThreads> own;
  // Jobs handed to spawn() that have not ended yet: the pool outlives them.
  std::mutex jobs_mutex;
  std::condition_variable jobs_ended;
  int jobs_running = 0;
  // Work that wants the pool's threads: calls handed over and not begun
  // yet, and loops running (any free thread takes their pieces). A thread
  // stays awake after a call only while there is none; the pool going adds
  // one for good.
  alignas(64) std::atomic<std::int64_t> wanting{0};
  // Whether the pool's threads leave two processors to the rest of the
  // program (its main thread and one more): only then does a thread stay
  // awake, where it would otherwise take a processor from one that works.
  bool may_stay = false;

  // Spins until work wants the pool's threads, or for `most`.
  void stay_awake(std::chrono::microseconds most) const {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point until = Clock::now() + most;
    SpinWait wait(std::chrono::microseconds(10));
    for (unsigned k = 1; wanting.load(std::memory_order_relaxed) == 0; ++k) {
      wait.once();
      if (k % 16 == 0 && Clock::now() >= until) return;
    }
  }
};
#pragma GCC diagnostic pop

namespace {

// oneTBB starts workers when work first arrives. Give the pool one task per
// thread, each waiting until all run side by side, so every thread has
// joined (named, prioritised) before the pool is handed out. The wait is
// bounded: a worker the system does not give in time joins later instead.
void start_pool_threads(tbb::task_arena& arena, int n) {
  struct Start {
    std::mutex m;
    std::condition_variable cv;
    int arrived = 0;
    int left = 0;
  };
  auto start = std::make_shared<Start>();
  start->left = n;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  handed_over(start.get());
  for (int i = 0; i < n; ++i)
    arena.enqueue([start, n, deadline] {
      taken_over(start.get());
      std::unique_lock lock(start->m);
      if (++start->arrived >= n) start->cv.notify_all();
      start->cv.wait_until(lock, deadline, [&] { return start->arrived >= n; });
      if (--start->left == 0) start->cv.notify_all();
    });
  std::unique_lock lock(start->m);
  start->cv.wait(lock, [&] { return start->left == 0; });
}

}  // namespace

WorkerPool::WorkerPool(int threads, std::string thread_prefix, ThreadPriority priority, PoolThreads from)
    : impl_(std::make_unique<Impl>(threads, std::move(thread_prefix), priority, from)) {
  if (impl_->shared) start_pool_threads(impl_->shared->arena, impl_->threads);
}

// A spawned job may still be running when its pool goes, the process-wide
// one at exit included: wait for it, or it would go on in a torn-down arena.
// Spawned jobs watch for being abandoned, so the wait is short.
WorkerPool::~WorkerPool() {
  // Threads staying awake for more work stop waiting for it.
  impl_->wanting.fetch_add(1, std::memory_order_relaxed);
  std::unique_lock lock(impl_->jobs_mutex);
  impl_->jobs_ended.wait(lock, [&] { return impl_->jobs_running == 0; });
}

Result<std::unique_ptr<WorkerPool>> WorkerPool::make(int threads, std::string thread_prefix, ThreadPriority priority,
                                                     PoolThreads from) {
  try {
    return std::make_unique<WorkerPool>(threads, std::move(thread_prefix), priority, from);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
}

int WorkerPool::threads() const { return impl_->threads; }

bool WorkerPool::threads_may_stay() const { return impl_->may_stay; }

struct PieceAffinity::Impl {
  tbb::affinity_partitioner partitioner;
};

PieceAffinity::PieceAffinity() : impl_(std::make_unique<Impl>()) {}
PieceAffinity::~PieceAffinity() = default;

namespace {

// Isolated: a thread waiting for the rest of its loop takes only the loop's
// own pieces, never another queued job, which could block on something this
// very thread is in the middle of making.
template <class... Partitioner>
void run_loop(tbb::task_arena& arena, std::atomic<std::int64_t>& wanting, std::size_t n, std::size_t grain,
              const std::function<void(std::size_t, std::size_t)>& fn, Partitioner&... partitioner) {
  if (n == 0) return;
  grain = std::max<std::size_t>(grain, 1);
  if (n <= grain) {
    fn(0, n);
    return;
  }
  // Wants the pool's threads while it runs.
  struct Running {
    std::atomic<std::int64_t>& wanting;
    explicit Running(std::atomic<std::int64_t>& w) : wanting(w) { wanting.fetch_add(1, std::memory_order_relaxed); }
    ~Running() { wanting.fetch_sub(1, std::memory_order_relaxed); }
  } running(wanting);
  arena.execute([&] {
    tbb::this_task_arena::isolate([&] {
      tbb::parallel_for(
          tbb::blocked_range<std::size_t>(0, n, grain),
          [&](const tbb::blocked_range<std::size_t>& r) { fn(r.begin(), r.end()); }, partitioner...);
    });
  });
}

}  // namespace

void WorkerPool::parallel_for(std::size_t n, std::size_t grain,
                              const std::function<void(std::size_t, std::size_t)>& fn) {
  if (impl_->own)
    impl_->own->parallel_for(n, grain, fn);
  else
    run_loop(impl_->shared->arena, impl_->wanting, n, grain, fn);
}

void WorkerPool::parallel_for(std::size_t n, std::size_t grain,
                              const std::function<void(std::size_t, std::size_t)>& fn, PieceAffinity& affinity) {
  if (impl_->own)
    impl_->own->parallel_for(n, grain, fn);
  else
    run_loop(impl_->shared->arena, impl_->wanting, n, grain, fn, affinity.impl_->partitioner);
}

void WorkerPool::spawn(std::function<void()> job) {
  spawn_each(1, [job = std::move(job)](std::size_t) { job(); });
}

void WorkerPool::spawn_each(std::size_t count, std::function<void(std::size_t place)> job,
                            std::chrono::microseconds stay) {
  if (count == 0) return;
  Impl* impl = impl_.get();
  struct Calls {
    std::function<void(std::size_t)> job;
    std::chrono::microseconds stay;
  };
  auto shared = std::make_shared<Calls>(std::move(job), impl->may_stay ? stay : std::chrono::microseconds{});
  {
    std::lock_guard lock(impl->jobs_mutex);
    impl->jobs_running += static_cast<int>(count);
  }
  impl->wanting.fetch_add(static_cast<std::int64_t>(count), std::memory_order_relaxed);
  for (std::size_t k = 0; k < count; ++k) {
    std::shared_ptr<std::shared_ptr<Calls>> held;
    try {
      // The arena keeps its copy of a task past the call's end: each call
      // lets go of the job inside it, before the pool hears that it ended,
      // and the last call takes this function's hold, so that the job's own
      // state goes with the last call to end.
      held = std::make_shared<std::shared_ptr<Calls>>(k + 1 == count ? std::move(shared) : shared);
      handed_over(held.get());
      auto call = [impl, held](std::size_t place) {
        taken_over(held.get());
        impl->wanting.fetch_sub(1, std::memory_order_relaxed);
        struct Ended {
          Impl* impl;
          ~Ended() {
            std::lock_guard lock(impl->jobs_mutex);
            if (--impl->jobs_running == 0) impl->jobs_ended.notify_all();
          }
        } ended{impl};
        std::chrono::microseconds stay;
        {
          const std::shared_ptr<Calls> calls = std::exchange(*held, nullptr);
          stay = calls->stay;
          calls->job(place);
        }
        // The job's state has gone; the pool still counts the call, so it
        // is not torn down while this thread stays.
        if (stay.count() > 0) impl->stay_awake(stay);
      };
      if (impl->own) {
        impl->own->post(std::move(call));
      } else {
        impl->shared->arena.enqueue([call = std::move(call)] {
          const int place = tbb::this_task_arena::current_thread_index();
          call(place >= 0 ? static_cast<std::size_t>(place) : 0);
        });
      }
    } catch (...) {
      // The calls not begun are taken back: this one and those after it,
      // but this one where it ran here (a pool with no threads of its own)
      // and threw, having counted itself out as it ended.
      const std::size_t begun = held && !*held ? 1 : 0;
      const std::size_t left = count - k - begun;
      impl->wanting.fetch_sub(static_cast<std::int64_t>(left), std::memory_order_relaxed);
      std::lock_guard lock(impl->jobs_mutex);
      impl->jobs_running -= static_cast<int>(left);
      if (impl->jobs_running == 0) impl->jobs_ended.notify_all();
      throw;
    }
  }
}

PoolSlot::PoolSlot(Maker make, std::string failure, Sink report)
    : make_(std::move(make)), failure_(std::move(failure)), report_(std::move(report)) {}

WorkerPool* PoolSlot::get() {
  std::call_once(once_, [this] {
    Result<std::unique_ptr<WorkerPool>> made = make_();
    if (made) {
      pool_ = std::move(*made);
      made_.store(pool_.get(), std::memory_order_release);
      return;
    }
    const std::string line = failure_ + ": " + made.error().message;
    if (report_)
      report_(line);
    else
      err_line(line);
  });
  return pool_.get();
}

WorkerPool* PoolSlot::existing() const { return made_.load(std::memory_order_acquire); }

void PoolSlot::spawn(std::function<void()> job) {
  if (WorkerPool* pool = get())
    pool->spawn(std::move(job));
  else
    global_pool().spawn(std::move(job));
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

void make_main_pool() {
  keep_freed_memory_mapped();
  Result<std::unique_ptr<WorkerPool>> made =
      WorkerPool::make(thread_budget().main, "halvern-fg-", ThreadPriority::Raised);
  if (made) {
    g_pool = std::move(*made);
    return;
  }
  err_line("worker pool keeps its default size: " + made.error().message);
  made = WorkerPool::make(tbb::info::default_concurrency(), "halvern-fg-", ThreadPriority::Raised);
  // Where not even that can be made, the work runs on the threads that hand
  // it over.
  g_pool = made ? std::move(*made) : std::make_unique<WorkerPool>(0, "halvern-fg-", ThreadPriority::Raised, PoolThreads::Own);
}
}  // namespace

void init_main_pool() { std::call_once(g_pool_once, make_main_pool); }

WorkerPool& global_pool() {
  init_main_pool();
  return *g_pool;
}

namespace {
PoolSlot& render_slot() {
  static PoolSlot slot(
      [] {
        // The main thread records the frames this pool stands beside.
        set_thread_priority(ThreadPriority::Raised);
        return WorkerPool::make(thread_budget().render, "halvern-render", ThreadPriority::Raised, PoolThreads::Own);
      },
      "the render thread shares the main worker pool");
  return slot;
}
}  // namespace

WorkerPool* render_pool() { return render_slot().get(); }

int existing_render_pool_threads() {
  const WorkerPool* pool = render_slot().existing();
  return pool ? pool->threads() : 0;
}

namespace {
PoolSlot& background_slot() {
  static PoolSlot slot(
      [] { return WorkerPool::make(thread_budget().background, "halvern-bg-", ThreadPriority::Normal, PoolThreads::Own); },
                       "background builds share the main worker pool");
  return slot;
}
}  // namespace

WorkerPool* background_pool() { return background_slot().get(); }

void spawn_background(std::function<void()> job) { background_slot().spawn(std::move(job)); }

}  // namespace hv

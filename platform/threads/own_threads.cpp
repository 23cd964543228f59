#include "platform/threads/own_threads.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <utility>

#include "platform/threads/named.h"
#include "platform/threads/signal_stack.h"

namespace hv {

OwnThreads::OwnThreads(int count, const std::string& prefix, ThreadPriority priority) {
  count = std::max(count, 0);
  threads_.reserve(static_cast<std::size_t>(count));
  try {
    for (int i = 0; i < count; ++i)
      threads_.emplace_back([this, i, name = prefix + std::to_string(i), priority] {
        set_thread_name(name);
        ensure_signal_stack();
        set_thread_priority(priority);
        {
          std::lock_guard lock(m_);
          ++started_;
        }
        started_cv_.notify_all();
        run(static_cast<std::size_t>(i));
      });
  } catch (...) {
    {
      std::lock_guard lock(m_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
    throw;
  }
  std::unique_lock lock(m_);
  started_cv_.wait(lock, [&] { return started_ == count; });
}

OwnThreads::~OwnThreads() {
  {
    std::lock_guard lock(m_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void OwnThreads::post(Job job) {
  if (threads_.empty()) {
    job(0);
    return;
  }
  {
    std::lock_guard lock(m_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void OwnThreads::run(std::size_t place) {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(m_);
      wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
      // Stopping, the queue is still run to its end.
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job(place);
  }
}

namespace {

// One loop's chunks, taken in turn by whoever works on it. Shared with the
// threads helping, which may come to it after its last chunk is taken, when
// the caller has already returned.
struct Loop {
  std::size_t n = 0;
  std::size_t chunk = 1;
  std::size_t chunks = 0;
  // Only called for a chunk taken, and the caller waits for every one taken.
  const std::function<void(std::size_t, std::size_t)>* fn = nullptr;
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex m;
  std::condition_variable all_done;
  std::size_t done = 0;
  std::exception_ptr error;

  void work() {
    std::size_t finished = 0;
    for (std::size_t k; (k = next.fetch_add(1, std::memory_order_relaxed)) < chunks; ++finished) {
      if (failed.load(std::memory_order_relaxed)) continue;
      try {
        (*fn)(k * chunk, std::min(n, (k + 1) * chunk));
      } catch (...) {
        std::lock_guard lock(m);
        if (!error) error = std::current_exception();
        failed.store(true, std::memory_order_relaxed);
      }
    }
    if (finished == 0) return;
    std::lock_guard lock(m);
    done += finished;
    if (done == chunks) all_done.notify_all();
  }
};

}  // namespace

void OwnThreads::parallel_for(std::size_t n, std::size_t grain,
                              const std::function<void(std::size_t, std::size_t)>& fn) {
  if (n == 0) return;
  grain = std::max<std::size_t>(grain, 1);
  if (n <= grain) {
    fn(0, n);
    return;
  }
  auto loop = std::make_shared<Loop>();
  loop->n = n;
  // The caller works as one of the pool's threads, so that no more than
  // that many run the loop; a few chunks each, so one slow chunk is shared.
  const std::size_t workers = std::max<std::size_t>(threads_.size(), 1);
  loop->chunk = std::max(grain, (n + 4 * workers - 1) / (4 * workers));
  loop->chunks = (n + loop->chunk - 1) / loop->chunk;
  loop->fn = &fn;
  const std::size_t helpers = std::min(workers - 1, loop->chunks - 1);
  for (std::size_t i = 0; i < helpers; ++i) post([loop](std::size_t) { loop->work(); });
  loop->work();
  std::unique_lock lock(loop->m);
  loop->all_done.wait(lock, [&] { return loop->done == loop->chunks; });
  if (loop->error) std::rethrow_exception(loop->error);
}

}  // namespace hv

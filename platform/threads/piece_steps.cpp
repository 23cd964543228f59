#include "platform/threads/piece_steps.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/threads/pool.h"

namespace hv {

namespace {

// A while of spinning, then the processor is offered to others between
// looks: a step's closing work rarely takes long, but a thread of ours that
// the system has put aside must be let back in.
void wait_a_little(std::uint32_t& spins) {
  if (spins < (1u << 11)) {
    ++spins;
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#endif
    return;
  }
  std::this_thread::yield();
}

struct alignas(64) Claim {
  // The steps the piece has been taken for: it is free in step s while this
  // holds s.
  std::atomic<std::uint32_t> steps{0};
};

struct Run {
  std::size_t pieces;
  std::span<const PieceStep> steps;
  std::size_t threads;
  std::unique_ptr<Claim[]> claims;
  alignas(64) std::atomic<std::size_t> ended{0};  // pieces of the open step that have ended
  alignas(64) std::atomic<std::uint32_t> open{0};  // the step that is open; steps.size() once all are done
  // The first failure of a piece or a close: no step is open from then on,
  // so every thread is let out, and the caller gets the failure.
  std::mutex failure_mutex;
  std::exception_ptr failure;

  void fail() {
    {
      std::lock_guard lock(failure_mutex);
      if (!failure) failure = std::current_exception();
    }
    open.store(static_cast<std::uint32_t>(steps.size()), std::memory_order_release);
  }

  // Takes piece p for step s when it is still free, runs it, and when it was
  // the step's last, closes the step and opens the next.
  void take(std::size_t p, std::uint32_t s) {
    std::uint32_t free = s;
    if (open.load(std::memory_order_relaxed) != s || claims[p].steps.load(std::memory_order_relaxed) != s ||
        !claims[p].steps.compare_exchange_strong(free, s + 1, std::memory_order_acq_rel))
      return;
    try {
      steps[s].piece(p);
      if (ended.fetch_add(1, std::memory_order_acq_rel) + 1 != pieces) return;
      ended.store(0, std::memory_order_relaxed);
      if (steps[s].close) steps[s].close();
      open.store(s + 1, std::memory_order_release);
    } catch (...) {
      fail();
    }
  }

  // One thread's share: for each step, its own pieces, then any left.
  void work(std::size_t home) {
    const std::size_t first = home * pieces / threads, last = (home + 1) * pieces / threads;
    for (std::uint32_t s = 0; s < steps.size(); ++s) {
      std::uint32_t spins = 0;
      std::uint32_t now;
      while ((now = open.load(std::memory_order_acquire)) < s) wait_a_little(spins);
      if (now > s) continue;  // the others ended this step without us
      for (std::size_t p = first; p < last; ++p) take(p, s);
      for (std::size_t k = 0; k < pieces - (last - first); ++k) take((last + k) % pieces, s);
    }
  }
};

}  // namespace

void run_piece_steps(WorkerPool* pool, std::size_t pieces, std::span<const PieceStep> steps,
                     PieceAffinity* affinity) {
  if (pieces == 0) return;
  if (!pool || pieces == 1 || pool->threads() <= 1) {
    for (const PieceStep& step : steps) {
      for (std::size_t p = 0; p < pieces; ++p) step.piece(p);
      if (step.close) step.close();
    }
    return;
  }
  Run run;
  run.pieces = pieces;
  run.steps = steps;
  run.threads = std::min<std::size_t>(static_cast<std::size_t>(pool->threads()), pieces);
  run.claims = std::make_unique<Claim[]>(pieces);
  const auto share = [&](std::size_t first, std::size_t last) {
    for (std::size_t t = first; t < last; ++t) run.work(t);
  };
  if (affinity)
    pool->parallel_for(run.threads, 1, share, *affinity);
  else
    pool->parallel_for(run.threads, 1, share);
  if (run.failure) std::rethrow_exception(run.failure);
}

}  // namespace hv

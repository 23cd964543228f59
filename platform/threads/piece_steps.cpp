#include "platform/threads/piece_steps.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>

#include "platform/threads/pool.h"
#include "platform/threads/spin.h"

namespace hv {

namespace {

// How long a pool thread stays awake after a run for the pool's next work.
// A frame hands the pool its work in quick succession (a run of steps, the
// frame's other jobs, the next frame's run), and a thread that went to
// sleep in between wakes too late for most of what comes next: the others
// then do its share.
constexpr std::chrono::microseconds kStayForTheNextRun{200};

struct alignas(64) Claim {
  // The steps the piece has been taken for: it is free in step s while this
  // holds s.
  std::atomic<std::uint32_t> steps{0};
};

struct Run {
  std::size_t pieces;
  // The caller's steps: only ever touched while a step is open.
  std::span<const PieceStep> steps;
  std::size_t threads;
  std::unique_ptr<Claim[]> claims;
  alignas(64) std::atomic<std::size_t> ended{0};  // pieces of the open step that have ended
  alignas(64) std::atomic<std::uint32_t> open{0};  // the step that is open; steps.size() once all are done
  // The threads between joining and leaving: the caller goes once the run is
  // over and none is left inside.
  alignas(64) std::atomic<std::uint32_t> inside{0};
  // The first failure of a piece or a close: no step is open from then on,
  // so every thread is let out, and the caller gets the failure.
  std::mutex failure_mutex;
  std::exception_ptr failure;

  Run(std::size_t piece_count, std::span<const PieceStep> run_steps, std::size_t thread_count)
      : pieces(piece_count), steps(run_steps), threads(thread_count), claims(std::make_unique<Claim[]>(piece_count)) {}

  std::uint32_t last() const { return static_cast<std::uint32_t>(steps.size()); }

  void fail() {
    {
      std::lock_guard lock(failure_mutex);
      if (!failure) failure = std::current_exception();
    }
    open.store(last(), std::memory_order_release);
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

  // One thread's share: for each step, its own pieces, then any left. A
  // place beyond the shares has none of its own and takes what is left from
  // the last piece back, where the owners come to them last.
  void work(std::size_t place) {
    const bool helper = place >= threads;
    const std::size_t first = helper ? pieces : place * pieces / threads;
    const std::size_t last = helper ? pieces : (place + 1) * pieces / threads;
    for (std::uint32_t s = 0; s < steps.size(); ++s) {
      // Waking a sleeping thread would take longer than most closes.
      SpinWait wait;
      std::uint32_t now;
      while ((now = open.load(std::memory_order_acquire)) < s) wait.once();
      if (now > s) continue;  // the others ended this step without us
      for (std::size_t p = first; p < last; ++p) take(p, s);
      for (std::size_t k = 0; k < pieces - (last - first); ++k)
        take(helper ? pieces - 1 - k : (last + k) % pieces, s);
    }
  }

  // A pool thread at `place` joins. One that comes once the run is over
  // leaves without touching the steps: either the caller sees it inside
  // and waits, or it sees the run over.
  void join(std::size_t place) {
    inside.fetch_add(1, std::memory_order_seq_cst);
    if (open.load(std::memory_order_seq_cst) < last()) work(place);
    inside.fetch_sub(1, std::memory_order_release);
  }

  bool done() const {
    return open.load(std::memory_order_seq_cst) >= last() && inside.load(std::memory_order_seq_cst) == 0;
  }
};

}  // namespace

void run_piece_steps(WorkerPool* pool, std::size_t pieces, std::span<const PieceStep> steps) {
  if (pieces == 0 || steps.empty()) return;
  if (!pool || pieces == 1 || pool->threads() <= 1) {
    for (const PieceStep& step : steps) {
      for (std::size_t p = 0; p < pieces; ++p) step.piece(p);
      if (step.close) step.close();
    }
    return;
  }
  // Held by every call handed to the pool, so that one that starts late
  // still finds it.
  const auto run = std::make_shared<Run>(
      pieces, steps, std::min<std::size_t>(static_cast<std::size_t>(pool->threads()), pieces));
  try {
    pool->spawn_each(run->threads, [run](std::size_t place) { run->join(place); }, kStayForTheNextRun);
  } catch (...) {
    // The pool took only some of the calls, or none: the caller does what
    // they leave.
  }
  // The caller works beside the pool, on what its threads have not begun: a
  // run whose pool threads are all busy (with other jobs, or with the very
  // job that asked for it) is done by the caller alone.
  run->join(run->threads);
  // Then waits for the threads still inside, spinning: waking it from sleep
  // would cost more than most runs take.
  SpinWait wait;
  while (!run->done()) wait.once();
  std::lock_guard lock(run->failure_mutex);
  if (run->failure) std::rethrow_exception(run->failure);
}

}  // namespace hv

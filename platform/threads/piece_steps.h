#pragma once
// Steps over one set of pieces of work, run on a pool in one go: each of
// the pool's threads takes the pieces of a step one at a time, its own first
// (by its place in the pool, the same ones every step and every run, so
// that what a piece left in a thread's cache is still there for its next
// step) and then any no other thread has taken yet, so that a thread held
// up elsewhere holds up nothing. The thread that ends a step's last piece
// runs the step's closing work, and only then does the next step open.
// With t threads, the thread at place q owns pieces [q * pieces / t,
// (q + 1) * pieces / t), takes them in order, and then the others' from the
// next share on.
// Between steps the threads wait spinning, not asleep: waking them would
// cost more than most steps take. The caller works beside the pool's
// threads on what they have not begun, from the last piece back, then
// waits for them the same way.
// After a run the pool's threads stay awake a short while for the next.
//
// Nothing waits on a thread that has not joined: a piece is only ever
// waited for once a running thread has taken it. A piece or close that
// throws ends the run: no piece is begun after it, and the caller gets the
// exception once every thread has let go.

#include <cstddef>
#include <functional>
#include <span>

namespace hv {

class WorkerPool;

struct PieceStep {
  std::function<void(std::size_t piece)> piece;
  std::function<void()> close;  // may be empty
};

// Runs `steps` in order over pieces [0, pieces): on `pool` and the calling
// thread when there is a pool and more than one piece, else here, piece by
// piece.
void run_piece_steps(WorkerPool* pool, std::size_t pieces, std::span<const PieceStep> steps);

}  // namespace hv

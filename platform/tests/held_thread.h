#pragma once
// One of a pool's threads held by a job of its own until the test lets it
// go (or the holder ends), for tests of what the pool's other threads do.

#include <future>
#include <memory>

#include "platform/threads/pool.h"

namespace hv {

class HeldThread {
 public:
  // Returns once the job holds its thread.
  explicit HeldThread(WorkerPool& pool) {
    auto held = std::make_shared<std::promise<void>>();
    std::future<void> holding = held->get_future();
    pool.spawn([held, released = released_] {
      held->set_value();
      released.wait();
    });
    holding.wait();
  }
  ~HeldThread() { release(); }
  HeldThread(const HeldThread&) = delete;
  HeldThread& operator=(const HeldThread&) = delete;

  void release() {
    if (!let_go_) release_.set_value();
    let_go_ = true;
  }

 private:
  std::promise<void> release_;
  std::shared_future<void> released_ = release_.get_future().share();
  bool let_go_ = false;
};

}  // namespace hv

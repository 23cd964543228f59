#pragma once
// A set of threads that run only the work handed to them: the pools whose
// threads must keep their own names and priority (the render, background and
// global-illumination pools), where the data-parallel library's workers go
// from pool to pool.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/thread_priority.h"

namespace hv {

class OwnThreads {
 public:
  using Job = std::function<void(std::size_t place)>;

  // Starts `count` threads named <prefix><index> at `priority`; on return
  // each has named itself and set its priority. Throws std::system_error
  // when a thread cannot start (the ones started are stopped first). With
  // none, whatever is handed over runs on the thread that hands it over.
  OwnThreads(int count, const std::string& prefix, ThreadPriority priority);
  // Runs what was handed over, then stops the threads and waits for them.
  ~OwnThreads();
  OwnThreads(const OwnThreads&) = delete;
  OwnThreads& operator=(const OwnThreads&) = delete;

  int count() const { return static_cast<int>(threads_.size()); }
  // Queues `job` for the next free thread, which passes its index (0 where
  // there are no threads and the job runs here).
  void post(Job job);
  // Calls fn(begin, end) over [0, n) in chunks of at least `grain` (the last
  // may be shorter), on the calling thread and as many of these threads as
  // make up their count, and returns
  // when all are done. The first exception a chunk throws stops the chunks
  // not yet begun and is thrown here. Safe from one of these threads: the
  // caller can finish every chunk by itself.
  void parallel_for(std::size_t n, std::size_t grain, const std::function<void(std::size_t, std::size_t)>& fn);

 private:
  void run(std::size_t place);

  std::mutex m_;
  std::condition_variable wake_;
  std::condition_variable started_cv_;
  std::deque<Job> jobs_;
  int started_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace hv

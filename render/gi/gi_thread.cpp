#include "render/gi/gi_thread.h"

#include <cstdio>

#include "platform/os/thread_priority.h"
#include "platform/threads/detached.h"
#include "platform/threads/named.h"
#include "platform/threads/pool.h"

namespace hv::render {

namespace {
constexpr size_t kGiStackBytes = size_t(2) << 20;
}

GiLink::~GiLink() {
  if (requests) requests->close();
  if (results) results->close();
}

GiLink start_gi_thread() {
  GiLink link;
  link.requests = std::make_shared<Channel<GiRequest>>();
  link.results = std::make_shared<Channel<GiResult>>();
  auto started = spawn_detached(kGiStackBytes, [requests = link.requests, results = link.results] {
    set_thread_name("halvern-gi");
    // The frame never waits for a pass: its threads (on the CPU device, the
    // rasterizer's too) come first.
    set_thread_priority(ThreadPriority::Lowered);
    gi_thread_main(requests, results);
  });
  if (!started) {
    std::fprintf(stderr, "global illumination is off: cannot start its thread: %s\n", started.error().message.c_str());
    link.requests->close();
    link.results->close();
  }
  return link;
}

void gi_thread_main(std::shared_ptr<Channel<GiRequest>> requests, std::shared_ptr<Channel<GiResult>> results) {
  std::unique_ptr<WorkerPool> pool;
  if (auto made = WorkerPool::make(thread_budget().gi, "halvern-gi-", ThreadPriority::Lowered, PoolThreads::Own)) {
    pool = std::move(*made);
  } else {
    std::fprintf(stderr, "global illumination shares the main worker pool: %s\n", made.error().message.c_str());
  }
  WorkerPool* workers = pool ? pool.get() : &global_pool();
  auto state = std::make_unique<GiState>();
  while (auto request = requests->recv()) {
    // Only the newest snapshot waiting is computed.
    while (auto newer = requests->try_recv()) request = std::move(newer);
    GiResult result = compute_gi_probes(*state, *request, workers);
    // The renderer lets go of the results' channel by closing it.
    if (results->closed() || !results->send(std::move(result))) break;
  }
}

}  // namespace hv::render

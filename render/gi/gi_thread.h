#pragma once
// The global-illumination thread "halvern-gi": it takes scene snapshots
// from the renderer, computes only the newest one waiting, and answers with
// the whole probe set. Its parallel parts run on its own pool
// ("halvern-gi-N", the thread budget's GI share).

#include <chrono>
#include <memory>
#include <optional>

#include "platform/threads/channel.h"
#include "render/gi/gi_probes.h"

namespace hv::render {

// The renderer's end.
struct GiLink {
  std::shared_ptr<Channel<GiRequest>> requests;
  std::shared_ptr<Channel<GiResult>> results;
  std::optional<std::chrono::steady_clock::time_point> last_sent;
  bool in_flight = false;

  GiLink() = default;
  GiLink(GiLink&&) = default;
  GiLink& operator=(GiLink&&) = default;
  // Closing the request channel ends the thread once its pass is done.
  ~GiLink();
};

// Starts the thread; one that cannot start is reported on standard error
// and leaves a link whose channels are closed, so GI stays off.
GiLink start_gi_thread();

// The thread body: until the request channel closes or the results are no
// longer taken.
void gi_thread_main(std::shared_ptr<Channel<GiRequest>> requests, std::shared_ptr<Channel<GiResult>> results);

}  // namespace hv::render

#pragma once
// Waiting on many sockets at once: a set of sockets, each watched for
// reading or writing under a key of the caller's, and a bell that any thread
// rings to end a wait early. A socket reported ready is not reported again
// until it is watched anew, unless it is watched always; closing a socket
// ends its watch.

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>

#include "platform/core/result.h"
#include "platform/net/loopback.h"

namespace hv::net {

class Readiness {
 public:
  enum class Want { Read, Write };

  static Result<Readiness> open();

  // Watches `socket` under `key` (never null) for one report, or again
  // after a report.
  Status watch_once(const Socket& socket, void* key, Want want);
  // Watches `socket` for reading under `key`, reported at every wait while
  // there is something to read.
  Status watch_always(const Socket& socket, void* key);

  // Waits up to `timeout` (none: until something is ready) and writes the
  // keys of the ready sockets to `keys`; returns how many. A ring ends the
  // wait and is counted as no key. Every ring before the wait is heard.
  size_t wait(std::span<void*> keys, std::optional<std::chrono::milliseconds> timeout);
  // Ends the current or the next wait; safe from any thread.
  void ring() const;

 private:
  Socket set_;
  Socket bell_;
};

}  // namespace hv::net

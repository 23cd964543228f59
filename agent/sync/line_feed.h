#pragma once
// Where a served turn's output lines come from: a command-line tool's
// output, or the messages of a streamed call.

#include <memory>
#include <string>

#include "agent/sync/wake.h"

namespace hv::agent {

class LineFeed {
 public:
  enum class Next { Got, Empty, Closed };
  virtual ~LineFeed() = default;
  // The next line: Got, or Closed once the source has ended.
  virtual Next try_line(std::string& line) = 0;
  // Notified on every line and at the end.
  virtual void set_wake(std::shared_ptr<Wake> wake) = 0;
};

}  // namespace hv::agent

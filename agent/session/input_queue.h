#pragma once
// The queue of the editor's messages between the input reader and the
// session loop. It holds 64 messages; a full queue holds the reader back.
// The loop's waits end at once when the running turn is stopped.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string_view>

#include "agent/sync/wake.h"
#include "agent/wire/protocol.h"

namespace hv::agent {

class InputQueue {
 public:
  explicit InputQueue(std::size_t capacity) : capacity_(capacity) {}
  // Waits while the queue is full; false once it is closed.
  bool push(In msg);
  enum class Pop { Message, Closed, Stopped, Empty };
  Pop pop(In& out, std::stop_token stop = {});
  bool try_pop(In& out);
  // Without waiting: Message, Empty or Closed.
  Pop look(In& out);
  // Without waiting: takes the first message of this type, leaving the
  // others where they are.
  bool take(std::string_view type, In& out);
  // Notified on every message and at the close.
  void set_wake(std::shared_ptr<Wake> wake);
  void close();

 private:
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::deque<In> queue_;
  std::size_t capacity_;
  bool closed_ = false;
  std::shared_ptr<Wake> wake_;
};

}  // namespace hv::agent

#pragma once
// The queue of the editor's messages between the input reader and the
// session loop. It holds 64 messages; a full queue holds the reader back.
// The loop's waits end at once when the running turn is stopped.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <stop_token>

#include "agent/wire/protocol.h"

namespace hv::agent {

class InputQueue {
 public:
  explicit InputQueue(std::size_t capacity) : capacity_(capacity) {}
  // Waits while the queue is full; false once it is closed.
  bool push(In msg);
  enum class Pop { Message, Closed, Stopped };
  Pop pop(In& out, std::stop_token stop = {});
  bool try_pop(In& out);
  void close();

 private:
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::deque<In> queue_;
  std::size_t capacity_;
  bool closed_ = false;
};

}  // namespace hv::agent

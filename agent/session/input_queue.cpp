/*
 * Hands messages between threads in order through a bounded deque. push waits for room and pop for
 * a message, while try_pop, look and take return at once. One mutex guards the state and one
 * condition variable serves both sides, so each change of the deque or of closed_ notifies all
 * waiters. Closing refuses new messages but leaves the queued ones to be taken.
 */
#include "agent/session/input_queue.h"

namespace hv::agent {

bool InputQueue::push(In msg) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return closed_ || queue_.size() < capacity_; });
  if (closed_) return false;
  queue_.push_back(std::move(msg));
  changed_.notify_all();
  if (wake_) wake_->notify();
  return true;
}

InputQueue::Pop InputQueue::pop(In& out, std::stop_token stop) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, stop, [&] { return closed_ || !queue_.empty(); });
  // A stop wins over a waiting message, which stays queued for a later take.
  if (stop.stop_requested()) return Pop::Stopped;
  // Reached empty only when closed_ ended the wait.
  if (queue_.empty()) return Pop::Closed;
  out = std::move(queue_.front());
  queue_.pop_front();
  changed_.notify_all();
  return Pop::Message;
}

bool InputQueue::try_pop(In& out) {
  std::lock_guard lock(mutex_);
  if (queue_.empty()) return false;
  out = std::move(queue_.front());
  queue_.pop_front();
  changed_.notify_all();
  return true;
}

void InputQueue::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  changed_.notify_all();
  if (wake_) wake_->notify();
}

InputQueue::Pop InputQueue::look(In& out) {
  std::lock_guard lock(mutex_);
  if (!queue_.empty()) {
    out = std::move(queue_.front());
    queue_.pop_front();
    changed_.notify_all();
    return Pop::Message;
  }
  return closed_ ? Pop::Closed : Pop::Empty;
}

bool InputQueue::take(std::string_view type, In& out) {
  std::lock_guard lock(mutex_);
  for (auto it = queue_.begin(); it != queue_.end(); ++it) {
    if (it->type != type) continue;
    out = std::move(*it);
    queue_.erase(it);
    changed_.notify_all();
    return true;
  }
  return false;
}

void InputQueue::set_wake(std::shared_ptr<Wake> wake) {
  std::lock_guard lock(mutex_);
  wake_ = std::move(wake);
}

}  // namespace hv::agent

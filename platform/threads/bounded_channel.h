#pragma once
// A bounded multi-producer queue between threads whose senders never wait:
// a push succeeds, finds the queue full, or finds the receiver gone. The
// receiver tells an empty queue from one whose every sender is gone. Each
// side is a handle; the last sender handle released (or dropped) and the
// receiver handle released end that side.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace hv {

enum class Push { Sent, Full, ReceiverGone };

enum class Take { Value, Empty, SendersGone };

namespace bounded_detail {

template <class T>
struct Shared {
  explicit Shared(std::size_t cap) : capacity(cap) {}
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<T> queue;
  std::size_t capacity;
  std::size_t senders = 1;
  bool receiver = true;
};

}  // namespace bounded_detail

template <class T>
class BoundedSender {
 public:
  BoundedSender() = default;
  explicit BoundedSender(std::shared_ptr<bounded_detail::Shared<T>> shared) : shared_(std::move(shared)) {}
  BoundedSender(const BoundedSender& other) : shared_(other.shared_) {
    if (shared_) {
      std::lock_guard lock(shared_->mutex);
      ++shared_->senders;
    }
  }
  BoundedSender& operator=(const BoundedSender& other) {
    if (this != &other) {
      BoundedSender copy(other);
      release();
      shared_ = std::move(copy.shared_);
    }
    return *this;
  }
  BoundedSender(BoundedSender&&) noexcept = default;
  BoundedSender& operator=(BoundedSender&& other) noexcept {
    if (this != &other) {
      release();
      shared_ = std::move(other.shared_);
    }
    return *this;
  }
  ~BoundedSender() { release(); }

  // Never waits. The value is dropped unless it was sent.
  Push push(T value) {
    if (!shared_) return Push::ReceiverGone;
    bool was_empty = false;
    {
      std::lock_guard lock(shared_->mutex);
      if (!shared_->receiver) return Push::ReceiverGone;
      if (shared_->queue.size() >= shared_->capacity) return Push::Full;
      was_empty = shared_->queue.empty();
      shared_->queue.push_back(std::move(value));
    }
    // The one receiver waits only on an empty queue, so a push onto a queue
    // that already held something has no one to wake: a busy receiver takes
    // a run of values for one wake-up.
    if (was_empty) shared_->ready.notify_one();
    return Push::Sent;
  }

  bool released() const { return !shared_; }

  // Gives up this handle; once every handle is gone the receiver sees the
  // end after what is queued.
  void release() {
    if (!shared_) return;
    bool last = false;
    {
      std::lock_guard lock(shared_->mutex);
      last = --shared_->senders == 0;
    }
    if (last) shared_->ready.notify_all();
    shared_.reset();
  }

 private:
  std::shared_ptr<bounded_detail::Shared<T>> shared_;
};

template <class T>
class BoundedReceiver {
 public:
  BoundedReceiver() = default;
  explicit BoundedReceiver(std::shared_ptr<bounded_detail::Shared<T>> shared) : shared_(std::move(shared)) {}
  BoundedReceiver(const BoundedReceiver&) = delete;
  BoundedReceiver& operator=(const BoundedReceiver&) = delete;
  BoundedReceiver(BoundedReceiver&&) noexcept = default;
  BoundedReceiver& operator=(BoundedReceiver&& other) noexcept {
    if (this != &other) {
      release();
      shared_ = std::move(other.shared_);
    }
    return *this;
  }
  ~BoundedReceiver() { release(); }

  // Without waiting: Value (into `out`), Empty, or SendersGone once the
  // queue is empty and no sender is left.
  Take try_take(T& out) {
    if (!shared_) return Take::SendersGone;
    std::lock_guard lock(shared_->mutex);
    return pop(out);
  }

  // Waits as long as needed: Value or SendersGone.
  Take take(T& out) {
    if (!shared_) return Take::SendersGone;
    std::unique_lock lock(shared_->mutex);
    shared_->ready.wait(lock, [&] { return !shared_->queue.empty() || shared_->senders == 0; });
    return pop(out);
  }

  // Waits until `deadline` at most: Value, Empty (time is up) or SendersGone.
  template <class Clock, class Dur>
  Take take_until(T& out, std::chrono::time_point<Clock, Dur> deadline) {
    if (!shared_) return Take::SendersGone;
    std::unique_lock lock(shared_->mutex);
    shared_->ready.wait_until(lock, deadline, [&] { return !shared_->queue.empty() || shared_->senders == 0; });
    return pop(out);
  }

  // Moves up to `max` queued values into `out` without waiting; how many.
  template <class Out>
  std::size_t take_waiting(Out& out, std::size_t max) {
    if (!shared_) return 0;
    std::lock_guard lock(shared_->mutex);
    std::size_t n = 0;
    while (n < max && !shared_->queue.empty()) {
      out.push_back(std::move(shared_->queue.front()));
      shared_->queue.pop_front();
      ++n;
    }
    return n;
  }

  // Gives up the receiving side: later pushes find it gone, and what was
  // queued is dropped.
  void release() {
    if (!shared_) return;
    std::deque<T> dropped;
    {
      std::lock_guard lock(shared_->mutex);
      shared_->receiver = false;
      dropped.swap(shared_->queue);
    }
    shared_.reset();
  }

 private:
  Take pop(T& out) {
    if (!shared_->queue.empty()) {
      out = std::move(shared_->queue.front());
      shared_->queue.pop_front();
      return Take::Value;
    }
    return shared_->senders == 0 ? Take::SendersGone : Take::Empty;
  }

  std::shared_ptr<bounded_detail::Shared<T>> shared_;
};

// A queue with room for `capacity` values: its first sender handle and its
// receiver.
template <class T>
std::pair<BoundedSender<T>, BoundedReceiver<T>> bounded_channel(std::size_t capacity) {
  auto shared = std::make_shared<bounded_detail::Shared<T>>(capacity);
  return {BoundedSender<T>(shared), BoundedReceiver<T>(std::move(shared))};
}

}  // namespace hv

#pragma once
// A channel that carries at most one value from one sender to one receiver.
// Dropping either end closes it: a receiver then sees that no answer will
// come, and a sender's value goes nowhere without an error.
//
// A sender may instead deliver straight to a target that acts on the value
// on the sending thread, so that no thread has to wait for it.

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

#include "platform/threads/channel.h"

namespace hv::engine {

// Where a sender without a channel delivers: `take` gets the value, or
// `dropped` is called when the sender goes without one. Either is called
// once, on the sending thread, and must not block.
template <class T>
class OneShotTarget {
 public:
  virtual ~OneShotTarget() = default;
  // False when the value went nowhere.
  virtual bool take(T value) = 0;
  virtual void dropped() = 0;
};

template <class T>
class OneShotSender {
 public:
  OneShotSender() = default;
  explicit OneShotSender(std::shared_ptr<Channel<T>> channel) : channel_(std::move(channel)) {}
  explicit OneShotSender(std::shared_ptr<OneShotTarget<T>> target) : target_(std::move(target)) {}
  OneShotSender(OneShotSender&&) noexcept = default;
  OneShotSender& operator=(OneShotSender&& other) noexcept {
    if (this != &other) {
      close();
      channel_ = std::move(other.channel_);
      target_ = std::move(other.target_);
    }
    return *this;
  }
  ~OneShotSender() { close(); }

  // False when the receiver is gone or a value was sent already.
  bool send(T value) {
    if (target_) {
      const std::shared_ptr<OneShotTarget<T>> target = std::move(target_);
      return target->take(std::move(value));
    }
    if (!channel_) return false;
    // One lock and one wake: a receiver woken by the value would otherwise
    // meet the closing sender at the lock.
    const bool sent = channel_->send_last(std::move(value));
    channel_.reset();
    return sent;
  }
  bool open() const { return channel_ != nullptr || target_ != nullptr; }

 private:
  void close() {
    if (channel_) channel_->close();
    channel_.reset();
    if (const std::shared_ptr<OneShotTarget<T>> target = std::move(target_)) target->dropped();
  }
  std::shared_ptr<Channel<T>> channel_;
  std::shared_ptr<OneShotTarget<T>> target_;
};

template <class T>
class OneShotReceiver {
 public:
  enum class State { Waiting, Ready, Closed };

  OneShotReceiver() = default;
  explicit OneShotReceiver(std::shared_ptr<Channel<T>> channel) : channel_(std::move(channel)) {}
  OneShotReceiver(OneShotReceiver&&) noexcept = default;
  OneShotReceiver& operator=(OneShotReceiver&& other) noexcept {
    if (this != &other) {
      close();
      channel_ = std::move(other.channel_);
    }
    return *this;
  }
  ~OneShotReceiver() { close(); }

  // Ready with the value, Waiting while the sender may still answer, Closed
  // when it went away without answering.
  State poll(std::optional<T>& out) {
    if (!channel_) return State::Closed;
    if ((out = channel_->try_recv())) return State::Ready;
    if (!channel_->closed()) return State::Waiting;
    // A value sent just before the close is still queued.
    if ((out = channel_->try_recv())) return State::Ready;
    return State::Closed;
  }

  // Waits for the value until the deadline; nothing on time-out or close.
  template <class Clock, class Dur>
  std::optional<T> recv_until(std::chrono::time_point<Clock, Dur> deadline) {
    if (!channel_) return std::nullopt;
    return channel_->recv_until(deadline);
  }
  std::optional<T> recv() {
    if (!channel_) return std::nullopt;
    return channel_->recv();
  }

 private:
  void close() {
    if (channel_) channel_->close();
    channel_.reset();
  }
  std::shared_ptr<Channel<T>> channel_;
};

template <class T>
std::pair<OneShotSender<T>, OneShotReceiver<T>> one_shot() {
  auto channel = std::make_shared<Channel<T>>();
  return {OneShotSender<T>(channel), OneShotReceiver<T>(channel)};
}

}  // namespace hv::engine

#pragma once
// The two ends of an unbounded channel whose closing follows its owners:
// the channel closes when the last copy of its sender goes (the receiver
// then drains what is queued and sees the end), and when its receiver goes
// (later sends are dropped).

#include <memory>
#include <optional>
#include <utility>

#include "platform/threads/channel.h"

namespace hv {

template <class T>
class ChannelSender {
 public:
  ChannelSender() = default;
  explicit ChannelSender(std::shared_ptr<Channel<T>> channel)
      : channel_(channel), closer_(std::make_shared<Closer>(std::move(channel))) {}
  // False when the receiver is gone (the value is dropped).
  bool send(T value) const { return channel_ && channel_->send(std::move(value)); }
  explicit operator bool() const { return channel_ != nullptr; }

 private:
  struct Closer {
    std::shared_ptr<Channel<T>> channel;
    explicit Closer(std::shared_ptr<Channel<T>> c) : channel(std::move(c)) {}
    ~Closer() { channel->close(); }
    Closer(const Closer&) = delete;
    Closer& operator=(const Closer&) = delete;
  };
  std::shared_ptr<Channel<T>> channel_;
  std::shared_ptr<Closer> closer_;
};

template <class T>
class ChannelReceiver {
 public:
  ChannelReceiver() = default;
  explicit ChannelReceiver(std::shared_ptr<Channel<T>> channel) : channel_(std::move(channel)) {}
  ChannelReceiver(ChannelReceiver&& other) noexcept = default;
  ChannelReceiver& operator=(ChannelReceiver&& other) noexcept {
    if (this != &other) {
      drop();
      channel_ = std::move(other.channel_);
    }
    return *this;
  }
  ~ChannelReceiver() { drop(); }

  std::optional<T> recv() { return channel_ ? channel_->recv() : std::nullopt; }
  std::optional<T> try_recv() { return channel_ ? channel_->try_recv() : std::nullopt; }
  template <class Clock, class Dur>
  std::optional<T> recv_until(std::chrono::time_point<Clock, Dur> deadline) {
    return channel_ ? channel_->recv_until(deadline) : std::nullopt;
  }
  // Closed and empty: no sender is left and nothing more will come.
  bool ended() const { return !channel_ || (channel_->closed() && channel_->size() == 0); }
  // Values sent and not yet received.
  std::size_t queued() const { return channel_ ? channel_->size() : 0; }

 private:
  void drop() {
    if (channel_) channel_->close();
    channel_.reset();
  }
  std::shared_ptr<Channel<T>> channel_;
};

template <class T>
std::pair<ChannelSender<T>, ChannelReceiver<T>> make_channel() {
  auto channel = std::make_shared<Channel<T>>();
  return {ChannelSender<T>(channel), ChannelReceiver<T>(channel)};
}

}  // namespace hv

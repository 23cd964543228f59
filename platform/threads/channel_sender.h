#pragma once
// The sending end of a Channel whose copies count as senders: once the last
// copy is gone the channel closes, so its receiver learns that nobody will
// send any more (a worker ends; a one-shot reply that never came is told
// apart from one still on its way).

#include <memory>
#include <utility>

#include "platform/threads/channel.h"

namespace hv {

template <class T>
class ChannelSender {
 public:
  ChannelSender() = default;
  explicit ChannelSender(std::shared_ptr<Channel<T>> channel) : link_(std::make_shared<Link>(std::move(channel))) {}
  // False when the receiver closed the channel or this sender was dropped.
  bool send(T value) const { return link_ && link_->channel->send(std::move(value)); }
  void reset() { link_.reset(); }
  explicit operator bool() const { return link_ != nullptr; }

 private:
  struct Link {
    explicit Link(std::shared_ptr<Channel<T>> c) : channel(std::move(c)) {}
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;
    ~Link() { channel->close(); }
    std::shared_ptr<Channel<T>> channel;
  };
  std::shared_ptr<Link> link_;
};

}  // namespace hv

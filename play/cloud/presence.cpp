// The room session's end: the platform hears once that the player left.

#include "play/cloud/platform_records.h"

namespace hv::play {

namespace {
std::atomic<int> g_presence_ends{0};
}  // namespace

int presence_ends_running() { return g_presence_ends.load(); }

PresenceGuard::PresenceGuard(ChannelSender<std::string> texts, ChannelReceiver<RoomChatItem> items,
                             std::string base_url, std::string access_token, std::shared_ptr<std::atomic<bool>> stop,
                             PlatformTimes times)
    : chat_texts(std::move(texts)),
      chat_items(std::move(items)),
      base_url_(std::move(base_url)),
      access_token_(std::move(access_token)),
      stop_(std::move(stop)),
      times_(times) {}

PresenceGuard::~PresenceGuard() {
  g_presence_ends.fetch_add(1);
  stop_->store(true);
  json::Value body = json::Value::object();
  body.set("in_game", json::Value(false));
  // The answer, or the lack of one, changes nothing.
  (void)platform_call("POST", base_url_ + "/v1/presence", access_token_, body, times_.connect, times_.presence);
  g_presence_ends.fetch_sub(1);
}

}  // namespace hv::play

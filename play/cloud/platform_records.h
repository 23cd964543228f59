#pragma once
// What passes between the game and its platform threads: the requests the
// game sends the platform worker, the worker's replies in their fixed
// order, the room chat's items, and the game's two links (the worker's
// queues, and the room session whose end tells the platform the player
// left).

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "play/cloud/platform_call.h"
#include "play/cloud/shop_records.h"
#include "platform/threads/channel_ends.h"

namespace hv::play {

namespace platform_request {
// The saves phase, then the avatar, the items and the balance.
struct Sync {};
struct UploadSave {
  std::string slot;
};
struct RefreshItems {};
struct Buy {
  std::string item;
  std::string request_id;
  int64_t price = 0;
};
}  // namespace platform_request

using PlatformRequest = std::variant<platform_request::Sync, platform_request::UploadSave,
                                     platform_request::RefreshItems, platform_request::Buy>;

namespace platform_reply {
// A finished line for the player: a failure of the saves, an upload, the
// avatar, the items or the balance.
struct Notice {
  std::string text;
};
struct SavesChecked {};
struct AvatarInfo {
  Avatar avatar;
};
struct SaveDownloaded {
  std::string slot;
};
struct SaveUploaded {
  std::string slot;
};
struct Items {
  std::vector<ShopItem> items;
};
struct Balance {
  int64_t spendable = 0;
};
struct Bought {
  std::string item;
};
struct BuyFailed {
  std::string item, error, message;
};
}  // namespace platform_reply

using PlatformReply =
    std::variant<platform_reply::Notice, platform_reply::SavesChecked, platform_reply::AvatarInfo,
                 platform_reply::SaveDownloaded, platform_reply::SaveUploaded, platform_reply::Items,
                 platform_reply::Balance, platform_reply::Bought, platform_reply::BuyFailed>;

// The game's link to its platform worker. Dropping it drops the request
// sender, which ends the worker once the queued requests are served.
struct PlatformClient {
  ChannelSender<PlatformRequest> requests;
  ChannelReceiver<PlatformReply> replies;
};

// One entry of the room chat: a line with its sender's name, or a notice
// without one.
struct RoomChatItem {
  std::optional<std::string> name;
  std::string text;
  bool operator==(const RoomChatItem&) const = default;
};

// The room session of a signed-in player in a joined room. Its end, when
// it is dropped, stops the events thread, tells the platform the player
// is no longer in a game, and lets the send thread run out.
// How many room sessions are telling the platform that they ended; a run
// that quits waits for them.
int presence_ends_running();

class PresenceGuard {
 public:
  PresenceGuard(ChannelSender<std::string> chat_texts, ChannelReceiver<RoomChatItem> chat_items, std::string base_url,
                std::string access_token, std::shared_ptr<std::atomic<bool>> stop, PlatformTimes times = {});
  PresenceGuard(PresenceGuard&&) = delete;
  PresenceGuard& operator=(PresenceGuard&&) = delete;
  ~PresenceGuard();

  ChannelSender<std::string> chat_texts;
  ChannelReceiver<RoomChatItem> chat_items;

 private:
  std::string base_url_;
  std::string access_token_;
  std::shared_ptr<std::atomic<bool>> stop_;
  PlatformTimes times_;
};

}  // namespace hv::play

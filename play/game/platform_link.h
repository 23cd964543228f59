#pragma once
// What passes between the game and the platform's worker and chat: the
// worker's replies (errors, the player's avatar and balance, the shop and
// the outcome of purchases), the game's requests, and chat lines. The game
// reaches them only through these channels.

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "engine/sim/sim_exchange.h"
#include "platform/threads/channel.h"
#include "play/script/script_state.h"

namespace hv::play {

namespace platform_reply {
struct Error {
  std::string message;
};
struct Avatar {
  PlayerAvatar avatar;
};
struct CloudSaveRefreshed {
  std::string slot;
};
struct ShopItems {
  std::vector<ShopItem> items;
};
struct Balance {
  uint64_t balance = 0;
};
struct PurchaseDone {
  std::string id;
};
struct PurchaseFailed {
  std::string id, code, message;
};
}  // namespace platform_reply

using PlatformReply =
    std::variant<platform_reply::Error, platform_reply::Avatar, platform_reply::CloudSaveRefreshed,
                 platform_reply::ShopItems, platform_reply::Balance, platform_reply::PurchaseDone,
                 platform_reply::PurchaseFailed>;

namespace platform_request {
struct Purchase {
  std::string item, key;
  uint64_t price = 0;
};
struct ShopItems {};
}  // namespace platform_request

using PlatformRequest = std::variant<platform_request::Purchase, platform_request::ShopItems>;

struct PlatformLink {
  std::shared_ptr<Channel<PlatformRequest>> requests;
  std::shared_ptr<Channel<PlatformReply>> replies;
  // The cloud-save queue: the slot of every finished save, for the worker
  // to upload. Null while the platform keeps no saves for the game.
  std::shared_ptr<Channel<std::string>> cloud_saves;
};

struct ChatLink {
  std::shared_ptr<Channel<std::string>> lines;              // what the player typed
  std::shared_ptr<Channel<engine::ChatEntry>> messages;     // (sender, text) received
};

}  // namespace hv::play

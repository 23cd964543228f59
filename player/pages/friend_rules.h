#pragma once
// What the Friends tab reads from its data: the add-friend box's target,
// the header's online count, a friend's status line and unread count.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "player/social/social_client.h"

namespace hv::player {

// Trimmed, leading "@" removed; nine bytes of letters and digits with "-"
// fifth is a friend code (upper-cased), anything else left a handle; none
// when nothing is left.
std::optional<FriendTarget> parse_friend_target(std::string_view text);

// Friends whose status is anything but exactly "offline".
std::size_t online_count(std::span<const Friend> friends);

enum class StatusTone : std::uint8_t { Online, Playing, Offline };
struct FriendStatus {
  std::string text;
  StatusTone tone = StatusTone::Offline;
};
// "Online", "Playing {game}" (or "Online" in green without a game) or
// "Offline".
FriendStatus friend_status(const Presence& presence);

// The unread count of the conversation with `user_id`; 0 without one.
std::uint32_t unread_for(std::span<const Conversation> conversations, std::string_view user_id);

// The friend's display name; empty when `user_id` is no friend.
std::string friend_name(std::span<const Friend> friends, std::string_view user_id);

}  // namespace hv::player

#include "player/pages/friend_rules.h"

#include <algorithm>

#include "platform/text/white_space.h"

namespace hv::player {

std::optional<FriendTarget> parse_friend_target(std::string_view text) {
  text = trim_white_space(text);
  while (text.starts_with('@')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  auto alnum = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  };
  bool code = text.size() == 9 && text[4] == '-';
  for (std::size_t i = 0; code && i < text.size(); ++i) code = i == 4 || alnum(text[i]);
  if (!code) return FriendTarget{FriendTarget::Kind::Handle, std::string(text)};
  std::string upper(text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return FriendTarget{FriendTarget::Kind::FriendCode, std::move(upper)};
}

std::size_t online_count(std::span<const Friend> friends) {
  return static_cast<std::size_t>(
      std::count_if(friends.begin(), friends.end(), [](const Friend& f) { return f.presence.status != "offline"; }));
}

FriendStatus friend_status(const Presence& presence) {
  if (presence.status == "online") return {"Online", StatusTone::Online};
  if (presence.status == "in_game")
    return {presence.game.empty() ? "Online" : "Playing " + presence.game, StatusTone::Playing};
  return {"Offline", StatusTone::Offline};
}

std::uint32_t unread_for(std::span<const Conversation> conversations, std::string_view user_id) {
  for (const Conversation& c : conversations)
    if (c.user.id == user_id) return c.unread;
  return 0;
}

std::string friend_name(std::span<const Friend> friends, std::string_view user_id) {
  for (const Friend& f : friends)
    if (f.user.id == user_id) return f.user.display_name;
  return {};
}

}  // namespace hv::player

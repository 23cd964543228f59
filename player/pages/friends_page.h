#pragma once
// The Friends tab: its header, the friends column (the add-friend row over
// the requests and friends), the conversation column with the open direct
// messages, and the two side by side. The pieces only queue social
// commands; the frame sends them after drawing.

#include <string>
#include <vector>

#include "player/social/social_state.h"

namespace hv::player {

// The texts the tab's pieces edit: the add-friend box and the composer.
struct FriendInput {
  std::string& add_friend;
  std::string& message;
};

void friends_header(bool dark, const SocialState& social);

// 340 wide friends column, 16 apart from the conversation column.
void friends_split_view(bool dark, SocialState& social, const FriendInput& input,
                        std::vector<SocialCommand>& commands);

// The add-friend row over the scrolling lists.
void friends_column(bool dark, SocialState& social, const FriendInput& input, std::vector<SocialCommand>& commands);

// The open conversation's title, messages and composer; "No conversation
// open" without one.
void conversation_view(bool dark, SocialState& social, const FriendInput& input,
                       std::vector<SocialCommand>& commands);

void add_friend_row(bool dark, std::string& text, std::vector<SocialCommand>& commands);

// The requests, the sent requests and the friends, each card's buttons and
// menu queuing its command; choosing a friend opens the conversation.
void friends_page(bool dark, SocialState& social, std::vector<SocialCommand>& commands, std::string& message);

// The conversation's messages: "Loading" before the history came, "No
// messages" for an empty one, "You" for every sender but the friend.
void message_list(bool dark, const SocialState& social, const std::string& peer, const std::string& friend_name);

void compose_row(bool dark, std::string& text, std::vector<SocialCommand>& commands, const std::string& peer);

}  // namespace hv::player

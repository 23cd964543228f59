#pragma once
// The social worker, thread "social-requests": performs the pages' friends,
// blocks and direct-message commands one at a time, in arrival order, and
// reports each outcome as events. Most friendship commands are followed by
// a refresh of the friends list and the conversations.

#include <memory>
#include <stop_token>

#include "platform/threads/channel.h"
#include "player/social/social_client.h"

namespace hv::player {

// GET /v1/friends then GET /v1/chat/dm, sending Friends and Conversations.
// Fails with the request's text or "friends: <reader's message>".
Status fetch_friends_and_dms(SocialClient& client);

// Performs one command and sends what it reports; then the follow-up
// refresh, whose errors are dropped, where the command calls for one.
void perform_social_command(SocialClient& client, const SocialCommand& command);

// Until every command sender is gone, or a command arrives after `stop`
// (that command is not performed).
void social_requests_thread(std::shared_ptr<Channel<SocialCommand>> commands, std::stop_token stop,
                            std::shared_ptr<SocialClient> client);

}  // namespace hv::player

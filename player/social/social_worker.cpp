/*
 * Carries out the commands queued by the pages, one at a time on the requests thread, as calls to
 * the platform. social_requests_thread takes each command and perform_social_command maps it to
 * its request; results travel back as events, so this code doesn't touch the launcher's state.
 * Commands that change requests or blocks are followed by a refetch of friends and conversations.
 * A slow call holds up the commands queued behind it.
 */
#include "player/social/social_worker.h"

#include <type_traits>

#include "platform/text/path_segment.h"

namespace hv::player {
namespace {

// The notice for a friend request, by the reply's status and the handle of
// the user it was for.
std::string friend_request_notice(const json::Value& reply) {
  // Stands in when the reply carries no user, giving "Request sent to @them".
  std::string handle = "them";
  if (reply.is_object()) {
    if (const json::Value* user = reply.find("user"); user && user->is_object()) {
      handle = json::string_member(*user, "handle", "them");
    }
  }
  const std::string status = json::string_member(reply, "status");
  if (status == "friends") return "You are already friends with @" + handle;
  if (status == "accepted") return "You and @" + handle + " are now friends";
  // Any other status, or none, is worded as a request that was sent.
  return "Request sent to @" + handle;
}

// Success is silent here; a command with something to say sends its own Notice, so a result
// produces one or the other.
void report_failure(const SocialClient& client, const Result<json::Value>& result) {
  if (!result) send_social_event(client, social_event::Error{result.error().message});
}

void load_dm_history(SocialClient& client, const std::string& peer) {
  const std::string base = "/v1/chat/dm/" + path_segment(peer);
  auto reply = social_request(client, "GET", base + "?limit=100");
  if (!reply) {
    send_social_event(client, social_event::Error{reply.error().message});
    return;
  }
  const json::Value* messages = reply->is_object() ? reply->find("messages") : nullptr;
  // A reply without "messages" is read as null, which the reader refuses. The user gets an error,
  // and a history loaded earlier isn't replaced by an empty one.
  auto read = read_social<std::vector<ChatMsg>>(messages ? *messages : json::Value());
  if (!read) {
    send_social_event(client, social_event::Error{"messages: " + read.error().message});
    return;
  }
  // back() needs an element, and an empty history has nothing to mark. The last element is taken
  // as the newest, the same end to which apply_direct_message appends.
  if (!read->empty()) {
    json::Value body = json::Value::object();
    body.set("up_to", read->back().id);
    (void)social_request(client, "POST", base + "/read", &body);
  }
  // This comes last because it moves the messages away after back() was used. The history is
  // delivered even if marking it read failed.
  send_social_event(client, social_event::DmHistory{peer, std::move(*read)});
}

}  // namespace

Status fetch_friends_and_dms(SocialClient& client) {
  auto friends = social_request(client, "GET", "/v1/friends");
  if (!friends) return std::unexpected(friends.error());
  auto list = read_social<FriendsList>(*friends);
  if (!list) return fail("friends: " + list.error().message);
  // Sent before the second request, so the friends are up to date even when the conversations
  // cannot be fetched.
  send_social_event(client, social_event::Friends{std::move(*list)});
  auto dms = social_request(client, "GET", "/v1/chat/dm");
  if (!dms) return std::unexpected(dms.error());
  std::vector<Conversation> conversations;
  // Unlike the friends, a missing or unreadable "conversations" member is no error: an empty list
  // goes out and replaces the state's.
  if (const json::Value* member = dms->is_object() ? dms->find("conversations") : nullptr) {
    if (auto read = read_social<std::vector<Conversation>>(*member)) conversations = std::move(*read);
  }
  send_social_event(client, social_event::Conversations{std::move(conversations)});
  return {};
}

void perform_social_command(SocialClient& client, const SocialCommand& command) {
  namespace sc = social_command;
  // A command refetches unless its branch opts out, so a new one that changes the lists needs
  // nothing more.
  bool refresh_after = true;
  std::visit(
      [&](const auto& c) {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, sc::Refresh>) {
          // This command is the fetch itself; leaving the flag set would run it twice.
          refresh_after = false;
          if (auto done = fetch_friends_and_dms(client); !done)
            send_social_event(client, social_event::Error{done.error().message});
        } else if constexpr (std::is_same_v<C, sc::SendRequest>) {
          const json::Value body = friend_target_body(c.target);
          auto reply = social_request(client, "POST", "/v1/friends/requests", &body);
          if (reply) send_social_event(client, social_event::Notice{friend_request_notice(*reply)});
          report_failure(client, reply);
        } else if constexpr (std::is_same_v<C, sc::Accept>) {
          report_failure(client,
                         social_request(client, "POST", "/v1/friends/requests/" + path_segment(c.user_id) + "/accept"));
        } else if constexpr (std::is_same_v<C, sc::Decline>) {
          report_failure(client,
                         social_request(client, "POST", "/v1/friends/requests/" + path_segment(c.user_id) + "/decline"));
        } else if constexpr (std::is_same_v<C, sc::CancelRequest>) {
          report_failure(client, social_request(client, "DELETE", "/v1/friends/requests/" + path_segment(c.user_id)));
        } else if constexpr (std::is_same_v<C, sc::Unfriend>) {
          // The "friend_removed" stream event takes the person out of the state, so no refetch is
          // asked for.
          refresh_after = false;
          report_failure(client, social_request(client, "DELETE", "/v1/friends/" + path_segment(c.user_id)));
        } else if constexpr (std::is_same_v<C, sc::Block>) {
          const json::Value body = friend_target_body(c.target);
          auto reply = social_request(client, "POST", "/v1/blocks", &body);
          if (reply) send_social_event(client, social_event::Notice{"Blocked"});
          report_failure(client, reply);
        } else if constexpr (std::is_same_v<C, sc::Unblock>) {
          auto reply = social_request(client, "DELETE", "/v1/blocks/" + path_segment(c.user_id));
          if (reply) send_social_event(client, social_event::Notice{"Unblocked"});
          report_failure(client, reply);
        } else if constexpr (std::is_same_v<C, sc::LoadDm>) {
          refresh_after = false;
          load_dm_history(client, c.peer);
        } else if constexpr (std::is_same_v<C, sc::SendDm>) {
          // The sent text is not added from here; the state takes in our own messages from "chat"
          // stream events.
          refresh_after = false;
          json::Value body = json::Value::object();
          body.set("text", c.text);
          report_failure(client, social_request(client, "POST", "/v1/chat/dm/" + path_segment(c.peer), &body));
        }
      },
      command);
  // Runs after a failed command too. Its own failure is dropped, since an Error event would clear
  // a Notice such as "Blocked" that was just sent.
  if (refresh_after) (void)fetch_friends_and_dms(client);
}

// The shared pointers are taken by value: the thread is detached and must keep the channel and
// client alive after the launcher's state is gone.
void social_requests_thread(std::shared_ptr<Channel<SocialCommand>> commands, std::stop_token stop,
                            std::shared_ptr<SocialClient> client) {
  while (auto command = commands->recv()) {
    // Checked after the wait, so a command still queued at shutdown is dropped, while one already
    // running is finished.
    if (stop.stop_requested()) return;
    perform_social_command(*client, *command);
  }
}

}  // namespace hv::player

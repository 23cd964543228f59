#pragma once
// The launcher's social data, owned by the UI thread. The social threads
// only send events; once a frame the launcher drains them into this record
// in arrival order, and the pages read it and send commands.

#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <vector>

#include "player/social/social_client.h"

namespace hv::player {

struct SocialState {
  ChannelSender<SocialCommand> commands;
  std::shared_ptr<Channel<SocialEvent>> events;
  std::vector<Friend> friends;
  std::vector<Request> incoming;
  std::vector<Request> outgoing;
  std::vector<Conversation> conversations;
  std::string my_user_id;
  std::optional<std::string> notice;
  std::optional<std::string> error;
  std::optional<std::string> open_peer;
  std::unordered_map<std::string, std::vector<ChatMsg>> messages;
  bool connected = false;
  bool loaded = false;
  bool session_ended = false;
  std::stop_source stop;

  SocialState() = default;
  SocialState(SocialState&&) = default;
  SocialState& operator=(SocialState&&) = default;
  // Dropping the state stops both threads: the stop flag first, then the
  // command sender and the event receiver go.
  ~SocialState();
};

// How the social threads are made: where the platform is, the token, the
// repaint request, and how long the event stream waits between attempts.
struct SocialStart {
  std::string base_url;
  std::string access_token;
  std::function<void()> repaint;
  BackoffWait wait_backoff = wait_unless_stopped;
};

// Starts "social-requests" and "social-events", which share the client
// between them alone, and queues the first Refresh.
SocialState start_social_layer(SocialStart start);

// Stable: "in_game" first, then "online", then the rest; within a rank by
// the lower-cased display name, byte by byte.
void sort_friends(std::vector<Friend>& friends);

// Applies every waiting event; the pair of the last TokensRefreshed, if any.
std::optional<project::Tokens> apply_social_events(SocialState& state);

// One event's effect on the state (TokensRefreshed changes nothing here).
void apply_social_event(SocialState& state, const SocialEvent& event);

}  // namespace hv::player

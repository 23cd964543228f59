/*
 * Keeps the launcher's picture of friends, requests and direct messages in step with what the
 * social threads report, and starts and stops those threads. start_social_layer builds the two
 * channels and the shared client, launches both threads and queues the first refresh. From then on
 * apply_social_events drains the event channel: fetched lists replace the state's own, while
 * stream events change it in place. The functions changing the state take no lock, so they must
 * run on the thread that owns it.
 */
#include "player/social/social_state.h"

#include <algorithm>

#include "platform/text/lower_case.h"
#include "platform/threads/named.h"
#include "player/social/event_stream.h"
#include "player/social/social_worker.h"

namespace hv::player {
namespace {

// A lower rank sorts earlier. Unknown and empty statuses share the last one.
int presence_rank(const Friend& f) {
  if (f.presence.status == "in_game") return 0;
  if (f.presence.status == "online") return 1;
  return 2;
}

// A missing member and an unreadable one give the same nullopt, so callers simply drop the event
// or use a default.
template <class T>
std::optional<T> record_member(const json::Value& data, std::string_view key) {
  if (!data.is_object()) return std::nullopt;
  const json::Value* member = data.find(key);
  if (!member) return std::nullopt;
  auto read = read_social<T>(*member);
  if (!read) return std::nullopt;
  return std::move(*read);
}

// The pointer goes into the vector: it is good only until the vector is sorted, grown or erased
// from.
Friend* friend_with_id(std::vector<Friend>& friends, std::string_view id) {
  for (Friend& f : friends)
    if (f.user.id == id) return &f;
  return nullptr;
}

void erase_requests_of(std::vector<Request>& requests, std::string_view id) {
  std::erase_if(requests, [&](const Request& r) { return r.user.id == id; });
}

void apply_direct_message(SocialState& state, const ChatMsg& message) {
  bool incoming = false;
  std::string peer;
  // Our own id is known once the stream's "ready" event has come. With my_user_id "u1", a message
  // from "u2" to "u1" is incoming and one from "u1" to "u2" is not; the peer is "u2" both times.
  // Before that, a sender found among the friends is taken for the other side.
  if (!state.my_user_id.empty()) incoming = message.from.id != state.my_user_id;
  else incoming = friend_with_id(state.friends, message.from.id) != nullptr;
  peer = incoming ? message.from.id : message.to;
  const bool open = state.open_peer && *state.open_peer == peer;

  // Only a history already loaded is extended. Creating an entry here would leave one message
  // standing for the whole conversation. The id check skips a message that the loaded history
  // already contains.
  if (auto history = state.messages.find(peer); history != state.messages.end()) {
    const bool known = std::any_of(history->second.begin(), history->second.end(),
                                   [&](const ChatMsg& m) { return m.id == message.id; });
    if (!known) history->second.push_back(message);
  }
  auto& conversations = state.conversations;
  auto found = std::find_if(conversations.begin(), conversations.end(),
                            [&](const Conversation& c) { return c.user.id == peer; });
  if (found != conversations.end()) {
    // The record is moved out before the erase invalidates the iterator, then put at the front. A
    // conversation in third place with 2 unread becomes the first with 3; if it is open, or the
    // message is our own, the count stays 2.
    Conversation conversation = std::move(*found);
    conversations.erase(found);
    if (incoming && !open) ++conversation.unread;
    conversation.last = message;
    conversations.insert(conversations.begin(), std::move(conversation));
    return;
  }
  Conversation created;
  if (incoming) {
    created.user = message.from;
    created.unread = open ? 0 : 1;
  } else {
    // Our own message names its recipient by id only, so the card has to come from the friends
    // list; for anyone else no conversation can be made.
    const Friend* known = friend_with_id(state.friends, peer);
    if (!known) return;
    created.user = known->user;
  }
  created.last = message;
  conversations.insert(conversations.begin(), std::move(created));
}

// Names not listed here are ignored, and a payload whose needed record cannot be read leaves the
// state as it was.
void apply_stream_event(SocialState& state, const std::string& name, const json::Value& data) {
  if (name == "ready") {
    state.my_user_id = json::string_member(data, "user_id");
  } else if (name == "presence") {
    auto presence = record_member<Presence>(data, "presence");
    if (!presence) return;
    Friend* f = friend_with_id(state.friends, json::string_member(data, "user_id"));
    if (!f) return;
    f->presence = std::move(*presence);
    // The new status may change the rank. `f` must not be used after this, since sorting rebuilds
    // the vector.
    sort_friends(state.friends);
  } else if (name == "friend_added") {
    auto user = record_member<UserCard>(data, "user");
    if (!user) return;
    // Pending requests go before the duplicate check, so they are cleared even when the person is
    // already in the friends list.
    erase_requests_of(state.incoming, user->id);
    erase_requests_of(state.outgoing, user->id);
    if (friend_with_id(state.friends, user->id)) return;
    Friend added;
    added.user = std::move(*user);
    added.presence = record_member<Presence>(data, "presence").value_or(Presence{});
    added.since = json::string_member(data, "since");
    state.friends.push_back(std::move(added));
    sort_friends(state.friends);
  } else if (name == "friend_request") {
    auto user = record_member<UserCard>(data, "user");
    if (!user) return;
    const bool known = std::any_of(state.incoming.begin(), state.incoming.end(),
                                   [&](const Request& r) { return r.user.id == user->id; });
    if (known) return;
    state.incoming.insert(state.incoming.begin(), Request{std::move(*user), json::string_member(data, "at")});
  } else if (name == "friend_removed") {
    // The worker refetches nothing after Unfriend, so this branch clears the friend, the
    // conversation, the loaded history and the open page itself.
    const std::string id = json::string_member(data, "user_id");
    std::erase_if(state.friends, [&](const Friend& f) { return f.user.id == id; });
    std::erase_if(state.conversations, [&](const Conversation& c) { return c.user.id == id; });
    state.messages.erase(id);
    if (state.open_peer && *state.open_peer == id) state.open_peer.reset();
  } else if (name == "friend_request_cancelled") {
    erase_requests_of(state.incoming, json::string_member(data, "user_id"));
  } else if (name == "chat") {
    auto message = read_social<ChatMsg>(data);
    if (!message || message->channel != "dm") return;
    apply_direct_message(state, *message);
  }
}

}  // namespace

SocialState::~SocialState() {
  // With the flag set first, a requests thread that still finds a queued command returns instead
  // of performing it. The threads are detached, so nothing here waits for them.
  stop.request_stop();
  commands = ChannelSender<SocialCommand>();
  // A moved-from state has no channel any more, and its destructor runs too.
  if (events) events->close();
}

void sort_friends(std::vector<Friend>& friends) {
  std::vector<std::pair<std::string, Friend>> keyed;
  keyed.reserve(friends.size());
  // Each name is lower-cased once, not at every comparison. The key is ready before the friend is
  // moved, because std::move is only a cast and the pair is built after both arguments. Online
  // "bo" and "Al" with in-game "Zed" come out as Zed, Al, bo.
  for (Friend& f : friends) keyed.emplace_back(to_lowercase_text(f.user.display_name), std::move(f));
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    const int ra = presence_rank(a.second), rb = presence_rank(b.second);
    if (ra != rb) return ra < rb;
    return a.first < b.first;
  });
  friends.clear();
  for (auto& [key, f] : keyed) friends.push_back(std::move(f));
}

void apply_social_event(SocialState& state, const SocialEvent& event) {
  namespace se = social_event;
  // An event type without a branch compiles and does nothing, so a new one has to be added here by
  // hand.
  std::visit(
      [&](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, se::Friends>) {
          state.friends = e.list.friends;
          state.incoming = e.list.incoming;
          state.outgoing = e.list.outgoing;
          state.loaded = true;
          sort_friends(state.friends);
        } else if constexpr (std::is_same_v<E, se::Conversations>) {
          state.conversations = e.list;
        } else if constexpr (std::is_same_v<E, se::DmHistory>) {
          // Loading a history counts as reading it: for a non-empty one the worker has already
          // asked the platform to mark it read.
          for (Conversation& c : state.conversations) {
            if (c.user.id != e.peer) continue;
            c.unread = 0;
            break;
          }
          state.messages[e.peer] = e.messages;
        } else if constexpr (std::is_same_v<E, se::StreamEvent>) {
          apply_stream_event(state, e.name, e.data);
        } else if constexpr (std::is_same_v<E, se::Connected>) {
          state.connected = e.open;
        } else if constexpr (std::is_same_v<E, se::Notice>) {
          // Notice and error replace each other, so at most the latest of the two is set.
          state.notice = e.text;
          state.error.reset();
        } else if constexpr (std::is_same_v<E, se::Error>) {
          state.error = e.text;
          state.notice.reset();
        } else if constexpr (std::is_same_v<E, se::SessionEnded>) {
          state.session_ended = true;
        }
      },
      event);
}

std::optional<project::Tokens> apply_social_events(SocialState& state) {
  std::optional<project::Tokens> refreshed;
  while (auto event = state.events->try_recv()) {
    // With two refreshes waiting, the later pair wins, as it supersedes the earlier one.
    if (auto* tokens = std::get_if<social_event::TokensRefreshed>(&*event)) refreshed = tokens->tokens;
    apply_social_event(state, *event);
  }
  return refreshed;
}

SocialState start_social_layer(SocialStart start) {
  SocialState state;
  state.events = std::make_shared<Channel<SocialEvent>>();
  auto commands = std::make_shared<Channel<SocialCommand>>();
  state.commands = ChannelSender<SocialCommand>(commands);
  auto client = std::make_shared<SocialClient>();
  client->events = state.events;
  // Request paths begin with "/", so every trailing slash is cut: a base ending in "//" loses
  // both.
  std::string_view base = start.base_url;
  while (base.ends_with('/')) base.remove_suffix(1);
  client->base_url = std::string(base);
  client->repaint = std::move(start.repaint);
  client->wait_backoff = std::move(start.wait_backoff);
  client->token = std::move(start.access_token);
  // Moving a stop_source keeps its shared stop state, so this token still answers to the state
  // after it has been returned.
  const std::stop_token stop = state.stop.get_token();
  // The threads capture shared pointers and copies, nothing that refers to the local `state`,
  // because they run on after this function returns.
  spawn_named("social-requests", [commands, stop, client] { social_requests_thread(commands, stop, client); }).detach();
  spawn_named("social-events", [sender = state.commands, client, stop] { social_events_stream(sender, client, stop); })
      .detach();
  state.commands.send(social_command::Refresh{});
  return state;
}

}  // namespace hv::player

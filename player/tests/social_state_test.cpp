// What each social event does to the launcher's social state: the friends
// order, presence, friend changes, direct messages and the session's two
// results.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/text/reader.h"
#include "player/social/social_state.h"
#include "player/tests/fake_platform.h"

namespace hv::player {
namespace {

namespace se = social_event;

// The handle is made from the id, and the fields after the name keep their defaults.
UserCard card(const std::string& id, const std::string& name) { return UserCard{id, "h" + id, name}; }

Friend friend_of(const std::string& id, const std::string& name, const std::string& status,
                 const std::string& since = "") {
  Friend f;
  f.user = card(id, name);
  f.presence.status = status;
  f.since = since;
  return f;
}

// The channel is created here because the draining test sends into it and apply_social_events
// takes the events out again. The other tests apply their events directly.
SocialState empty_state() {
  SocialState state;
  state.events = std::make_shared<Channel<SocialEvent>>();
  return state;
}

// Builds an event from a name and JSON text. Bad JSON fails the test here, while JSON that parses
// but has the wrong shape goes through, as the "unreadable" cases need.
se::StreamEvent stream(const std::string& name, std::string_view data) {
  auto value = json::parse(data);
  EXPECT_TRUE(value) << data;
  return se::StreamEvent{name, value ? *value : json::Value()};
}

// Only the order of the ids is kept, which is what the sorting and list checks compare.
std::vector<std::string> friend_ids(const SocialState& state) {
  std::vector<std::string> ids;
  for (const auto& f : state.friends) ids.push_back(f.user.id);
  return ids;
}

// Puts the order and the unread count in one text per conversation, so "u1:2" means two unread
// from u1.
std::vector<std::string> conversation_ids(const SocialState& state) {
  std::vector<std::string> ids;
  for (const auto& c : state.conversations) ids.push_back(c.user.id + ":" + std::to_string(c.unread));
  return ids;
}

ChatMsg dm(const std::string& id, const UserCard& from, const std::string& to) {
  return ChatMsg{id, "dm", "", from, to, "text " + id, ""};
}

// The sender gets only the fields a card requires, and the channel can be changed to make a
// message that is not direct.
std::string chat_json(const std::string& id, const std::string& from, const std::string& to,
                      const std::string& channel = "dm") {
  return R"({"id":")" + id + R"(","channel":")" + channel + R"(","from":{"id":")" + from +
         R"(","handle":"x","display_name":"X"},"to":")" + to + R"(","text":"t"})";
}

// Three ranks are at work: in_game, then online, then everything else. Away, offline and an empty
// status share the last rank, so "d", "b", "e" and "f" are ordered by name alone, and "f" comes
// last although it is away.
TEST(SocialState, FriendsSortByPresenceThenLowerCasedName) {
  auto state = empty_state();
  FriendsList list;
  list.friends = {friend_of("a", "zed", "online"), friend_of("b", "Bea", ""), friend_of("c", "yan", "in_game"),
                  friend_of("d", "al", "away"), friend_of("e", "BEA", "offline"), friend_of("f", "\xc3\x89va", "away")};
  apply_social_event(state, se::Friends{list});
  EXPECT_TRUE(state.loaded);
  // "Bea" and "BEA" are equal once lowered and keep their order; "Éva"
  // lowered begins with a byte above every ASCII letter.
  EXPECT_EQ(friend_ids(state), (std::vector<std::string>{"c", "a", "d", "b", "e", "f"}));
}

// The steps run on one state, so each expected row includes what the earlier steps left behind.
// Their order therefore matters: the cancelled request, for instance, is the one added two steps
// before.
TEST(SocialState, StreamEventsChangeTheLists) {
  auto state = empty_state();
  FriendsList list;
  list.friends = {friend_of("u1", "Ann", "online", "2020"), friend_of("u2", "Bob", "")};
  list.incoming = {Request{card("u3", "Cy"), "t1"}};
  list.outgoing = {Request{card("u4", "Di"), "t2"}};
  apply_social_event(state, se::Friends{list});

  // The friends are the full expected order after the event, while for the two request lists only
  // the size is checked.
  struct Step {
    const char* label;
    se::StreamEvent event;
    std::vector<std::string> friends;
    std::size_t incoming;
    std::size_t outgoing;
  };
  // Events about unknown users or with missing fields leave the lists as they were. A presence
  // that reads for a known friend also sorts the list again, which lifts u2 over u1. A
  // friend_added takes the matching request out of incoming, and for someone who is already a
  // friend it adds no second entry.
  const Step steps[] = {
      {"presence of a stranger", stream("presence", R"({"user_id":"u9","presence":{"status":"in_game"}})"),
       {"u1", "u2"}, 1, 1},
      {"unreadable presence", stream("presence", R"({"user_id":"u2","presence":{"game":"x"}})"), {"u1", "u2"}, 1, 1},
      {"presence moves a friend up", stream("presence", R"({"user_id":"u2","presence":{"status":"in_game"}})"),
       {"u2", "u1"}, 1, 1},
      {"friend_added from a request",
       stream("friend_added", R"({"user":{"id":"u3","handle":"c","display_name":"Cy"},"since":"now"})"),
       {"u2", "u1", "u3"}, 0, 1},
      {"friend_added of a friend drops the request only",
       stream("friend_added", R"({"user":{"id":"u1","handle":"a","display_name":"Ann"}})"), {"u2", "u1", "u3"}, 0,
       1},
      {"friend_added without a user", stream("friend_added", R"({"since":"x"})"), {"u2", "u1", "u3"}, 0, 1},
      {"friend_request", stream("friend_request", R"({"user":{"id":"u5","handle":"e","display_name":"Ed"},"at":"t5"})"),
       {"u2", "u1", "u3"}, 1, 1},
      {"friend_request again", stream("friend_request", R"({"user":{"id":"u5","handle":"e","display_name":"E2"},"at":"t6"})"),
       {"u2", "u1", "u3"}, 1, 1},
      {"friend_request_cancelled", stream("friend_request_cancelled", R"({"user_id":"u5"})"), {"u2", "u1", "u3"}, 0,
       1},
      {"other names change nothing", stream("message", R"({"user_id":"u1"})"), {"u2", "u1", "u3"}, 0, 1},
  };
  for (const Step& step : steps) {
    apply_social_event(state, step.event);
    EXPECT_EQ(friend_ids(state), step.friends) << step.label;
    EXPECT_EQ(state.incoming.size(), step.incoming) << step.label;
    EXPECT_EQ(state.outgoing.size(), step.outgoing) << step.label;
  }
  EXPECT_EQ(state.friends[0].presence.status, "in_game");
  // The second friend_added for u1 carried no since, and the stored one must survive it.
  EXPECT_EQ(state.friends[1].since, "2020");
  EXPECT_EQ(state.friends[2].since, "now");
  // The new friend came without a presence, so the default one stands until a presence event
  // arrives.
  EXPECT_EQ(state.friends[2].presence, Presence{});

  // The steps above end with no incoming requests. These two name the same user with different
  // names and times; the size in the table could not tell which one is kept, but the time shows it
  // is the first.
  apply_social_event(state, stream("friend_request", R"({"user":{"id":"u5","handle":"e","display_name":"Ed"},"at":"t5"})"));
  apply_social_event(state, stream("friend_request", R"({"user":{"id":"u5","handle":"e","display_name":"E2"},"at":"t6"})"));
  ASSERT_EQ(state.incoming.size(), 1u);
  EXPECT_EQ(state.incoming[0].at, "t5");
}

// Removing a friend has to clear four places together: the friends list, the conversation, the
// loaded messages and the open peer. The second friend shows that the rest is untouched.
TEST(SocialState, FriendRemovedClosesTheOpenConversation) {
  auto state = empty_state();
  FriendsList list;
  list.friends = {friend_of("u1", "Ann", "online"), friend_of("u2", "Bob", "")};
  apply_social_event(state, se::Friends{list});
  apply_social_event(state, se::Conversations{{Conversation{card("u1", "Ann"), dm("m1", card("u1", "Ann"), "me"), 2},
                                               Conversation{card("u2", "Bob"), dm("m2", card("u2", "Bob"), "me"), 0}}});
  // Loading the history marks the conversation as read, so the unread count of u1 falls from 2 to
  // 0.
  apply_social_event(state, se::DmHistory{"u1", {dm("m1", card("u1", "Ann"), "me")}});
  EXPECT_EQ(conversation_ids(state), (std::vector<std::string>{"u1:0", "u2:0"}));
  // The conversation has to be open before the removal, or the last check would pass without
  // proving anything.
  state.open_peer = "u1";
  apply_social_event(state, stream("friend_removed", R"({"user_id":"u1"})"));
  EXPECT_EQ(friend_ids(state), (std::vector<std::string>{"u2"}));
  EXPECT_EQ(conversation_ids(state), (std::vector<std::string>{"u2:0"}));
  EXPECT_FALSE(state.messages.contains("u1"));
  EXPECT_FALSE(state.open_peer);
}

// The other party of a message is found from the user's own id once "ready" has given it: a
// message from "me" belongs to the receiver, others to the sender. Before that the friends list
// decides. A message from a friend counts as incoming, and one from a stranger counts as sent, so
// u7 writing to u1 lands in the conversation with u1.
TEST(SocialState, DirectMessagesWithAndWithoutReady) {
  struct Case {
    const char* label;
    bool ready;        // "ready" named the user "me"
    bool open_u1;      // the conversation with u1 is open
    bool history_u1;   // a history of u1 is loaded
    std::string data;  // the chat event
    std::vector<std::string> conversations;
    std::size_t history;  // messages of u1 after the event
  };
  // Before each case: friend u1, a conversation with u2 (unread 1), and,
  // where asked, u1's loaded history of one message "m0".
  const Case cases[] = {
      {"incoming from a new peer", true, false, false, chat_json("m1", "u1", "me"), {"u1:1", "u2:1"}, 0},
      {"incoming, conversation open", true, true, true, chat_json("m1", "u1", "me"), {"u1:0", "u2:1"}, 2},
      {"incoming to an existing conversation", true, false, false, chat_json("m1", "u2", "me"), {"u2:2"}, 0},
      {"outgoing to a friend", true, false, true, chat_json("m1", "me", "u1"), {"u1:0", "u2:1"}, 2},
      {"outgoing to a stranger", true, false, false, chat_json("m1", "me", "u7"), {"u2:1"}, 0},
      {"a message already in the history", true, false, true, chat_json("m0", "u1", "me"), {"u1:1", "u2:1"}, 1},
      {"not a direct message", true, false, true, chat_json("m1", "u1", "me", "server"), {"u2:1"}, 1},
      {"unreadable", true, false, true, R"({"id":"m1","channel":"dm"})", {"u2:1"}, 1},
      {"before ready, from a friend", false, false, true, chat_json("m1", "u1", "zz"), {"u1:1", "u2:1"}, 2},
      {"before ready, from a stranger counts as sent", false, false, false, chat_json("m1", "u7", "u1"),
       {"u1:0", "u2:1"}, 0},
  };
  for (const Case& c : cases) {
    auto state = empty_state();
    FriendsList list;
    list.friends = {friend_of("u1", "Ann", "online")};
    apply_social_event(state, se::Friends{list});
    apply_social_event(state, se::Conversations{{Conversation{card("u2", "Bob"), dm("mx", card("u2", "Bob"), "me"), 1}}});
    if (c.ready) apply_social_event(state, stream("ready", R"({"user_id":"me"})"));
    if (c.history_u1) state.messages["u1"] = {dm("m0", card("u1", "Ann"), "me")};
    if (c.open_u1) state.open_peer = "u1";
    apply_social_event(state, stream("chat", c.data));
    EXPECT_EQ(conversation_ids(state), c.conversations) << c.label;
    EXPECT_EQ(state.messages.contains("u1") ? state.messages["u1"].size() : 0u, c.history) << c.label;
  }
}

TEST(SocialState, DrainingKeepsTheLastTokensAndTheLastText) {
  auto state = empty_state();
  state.events->send(se::TokensRefreshed{{"a2", "r2"}});
  state.events->send(se::Notice{"Blocked"});
  state.events->send(se::Error{"HTTP 500"});
  state.events->send(se::TokensRefreshed{{"a3", "r3"}});
  state.events->send(se::Connected{true});
  auto tokens = apply_social_events(state);
  ASSERT_TRUE(tokens);
  EXPECT_EQ(*tokens, (project::Tokens{"a3", "r3"}));
  EXPECT_EQ(state.error, std::optional<std::string>("HTTP 500"));
  EXPECT_FALSE(state.notice);
  EXPECT_TRUE(state.connected);
  state.events->send(se::Notice{"Unblocked"});
  state.events->send(se::SessionEnded{});
  EXPECT_FALSE(apply_social_events(state));
  EXPECT_EQ(state.notice, std::optional<std::string>("Unblocked"));
  EXPECT_FALSE(state.error);
  EXPECT_TRUE(state.session_ended);
}

}  // namespace
}  // namespace hv::player

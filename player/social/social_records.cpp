/*
 * Describes how each social record is read from JSON, as a table of member names, target fields
 * and which members must be present. read_social hands a value to the JSON reader, which works
 * from the json_form of the requested type; records nested in others have forms of their own. Each
 * form is built on first use and kept in a function-local static. The requests thread reads whole
 * lists while the UI thread reads the payloads of stream events, so the forms are shared between
 * threads.
 */
#include "player/social/social_records.h"

#include "json/read/read.h"

namespace hv::player {
namespace {
// Only objects: the social records are never sent as arrays.
constexpr json::RecordOptions kSocialRecord{.positional = false, .ignore_unknown = true};
}  // namespace

// A card needs all three names of a person. Cards sit inside friends, requests, messages and
// conversations, so one without "handle" makes the enclosing record unreadable, and with it the
// whole list that record is in.
json::Form<UserCard> json_form(json::Tag<UserCard>) {
  // The language initializes a local static once even when two threads arrive together, so the
  // first read needs no lock.
  static const auto form = json::record<UserCard>("UserCard",
                                                  {
                                                      {"id", &UserCard::id, json::required},
                                                      {"handle", &UserCard::handle, json::required},
                                                      {"display_name", &UserCard::display_name, json::required},
                                                      {"verified_developer", &UserCard::verified_developer},
                                                      {"avatar", &UserCard::avatar},
                                                  },
                                                  kSocialRecord);
  return form;
}

// Only the status is required: {"status": "online"} leaves the texts empty and can_join false. The
// status stays free text, so a value the launcher doesn't know is still read; presence_rank sorts
// it last.
json::Form<Presence> json_form(json::Tag<Presence>) {
  static const auto form = json::record<Presence>("Presence",
                                                  {
                                                      {"status", &Presence::status, json::required},
                                                      {"game", &Presence::game},
                                                      {"server_id", &Presence::server_id},
                                                      {"can_join", &Presence::can_join},
                                                      {"last_seen", &Presence::last_seen},
                                                  },
                                                  kSocialRecord);
  return form;
}

// A friend without "presence" keeps a default one, whose empty status ranks with the last group in
// sort_friends.
json::Form<Friend> json_form(json::Tag<Friend>) {
  static const auto form = json::record<Friend>("Friend",
                                                {
                                                    {"user", &Friend::user, json::required},
                                                    {"presence", &Friend::presence},
                                                    {"since", &Friend::since},
                                                },
                                                kSocialRecord);
  return form;
}

json::Form<Request> json_form(json::Tag<Request>) {
  static const auto form = json::record<Request>("Request",
                                                 {
                                                     {"user", &Request::user, json::required},
                                                     {"at", &Request::at},
                                                 },
                                                 kSocialRecord);
  return form;
}

// The sender is a full card, not just an id, which lets apply_direct_message open a new
// conversation from an incoming message alone. The channel is required because that is what
// separates direct messages from other chat.
json::Form<ChatMsg> json_form(json::Tag<ChatMsg>) {
  static const auto form = json::record<ChatMsg>("ChatMsg",
                                                 {
                                                     {"id", &ChatMsg::id, json::required},
                                                     {"channel", &ChatMsg::channel, json::required},
                                                     {"server_id", &ChatMsg::server_id},
                                                     {"from", &ChatMsg::from, json::required},
                                                     {"to", &ChatMsg::to},
                                                     {"text", &ChatMsg::text, json::required},
                                                     {"at", &ChatMsg::at},
                                                 },
                                                 kSocialRecord);
  return form;
}

// A conversation cannot be read without its last message; a missing unread count means 0.
json::Form<Conversation> json_form(json::Tag<Conversation>) {
  static const auto form = json::record<Conversation>("Conversation",
                                                      {
                                                          {"user", &Conversation::user, json::required},
                                                          {"last", &Conversation::last, json::required},
                                                          {"unread", &Conversation::unread},
                                                      },
                                                      kSocialRecord);
  return form;
}

// All three lists are optional, so {} reads as nobody in any of them. A null does not:
// social_request turns an empty body into null, and reading that fails instead of emptying the
// friends list.
json::Form<FriendsList> json_form(json::Tag<FriendsList>) {
  static const auto form = json::record<FriendsList>("FriendsList",
                                                     {
                                                         {"friends", &FriendsList::friends},
                                                         {"incoming", &FriendsList::incoming},
                                                         {"outgoing", &FriendsList::outgoing},
                                                     },
                                                     kSocialRecord);
  return form;
}

// The body is kept out of the header, so other files can link only against the instantiations
// below.
template <class T>
Result<T> read_social(const json::Value& value) {
  return json::read<T>(value);
}

// Reading a further type from another file needs a line here, or the program fails to link.
// Friend, Request and Conversation have none of their own because they are read as elements of the
// lists.
template Result<UserCard> read_social<UserCard>(const json::Value&);
template Result<Presence> read_social<Presence>(const json::Value&);
template Result<ChatMsg> read_social<ChatMsg>(const json::Value&);
template Result<FriendsList> read_social<FriendsList>(const json::Value&);
template Result<std::vector<Conversation>> read_social<std::vector<Conversation>>(const json::Value&);
template Result<std::vector<ChatMsg>> read_social<std::vector<ChatMsg>>(const json::Value&);

}  // namespace hv::player

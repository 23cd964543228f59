#pragma once
// The platform's social records: people, presence, friends, requests and
// direct messages. Each is read from a JSON value parsed beforehand (a
// reply, or a stream event's data), strictly: unknown members are skipped,
// null is accepted nowhere, and one unreadable element makes its whole list
// unreadable.

#include <cstdint>
#include <string>
#include <vector>

#include "json/read/form.h"
#include "json/value/value.h"
#include "platform/core/result.h"
#include "project/session/account_records.h"

namespace hv::player {

struct UserCard {
  std::string id;
  std::string handle;
  std::string display_name;
  bool verified_developer = false;
  project::Avatar avatar;
  bool operator==(const UserCard&) const = default;
};

struct Presence {
  std::string status;
  std::string game;
  std::string server_id;
  bool can_join = false;
  std::string last_seen;
  bool operator==(const Presence&) const = default;
};

struct Friend {
  UserCard user;
  Presence presence;
  std::string since;
  bool operator==(const Friend&) const = default;
};

// A pending friend request, known by its user's id.
struct Request {
  UserCard user;
  std::string at;
  bool operator==(const Request&) const = default;
};

struct ChatMsg {
  std::string id;
  std::string channel;
  std::string server_id;
  UserCard from;
  std::string to;
  std::string text;
  std::string at;
  bool operator==(const ChatMsg&) const = default;
};

struct Conversation {
  UserCard user;
  ChatMsg last;
  std::uint32_t unread = 0;
  bool operator==(const Conversation&) const = default;
};

struct FriendsList {
  std::vector<Friend> friends;
  std::vector<Request> incoming;
  std::vector<Request> outgoing;
  bool operator==(const FriendsList&) const = default;
};

json::Form<UserCard> json_form(json::Tag<UserCard>);
json::Form<Presence> json_form(json::Tag<Presence>);
json::Form<Friend> json_form(json::Tag<Friend>);
json::Form<Request> json_form(json::Tag<Request>);
json::Form<ChatMsg> json_form(json::Tag<ChatMsg>);
json::Form<Conversation> json_form(json::Tag<Conversation>);
json::Form<FriendsList> json_form(json::Tag<FriendsList>);

// The reader's messages: "missing field `text`", "invalid type: null,
// expected a string", ...
template <class T>
Result<T> read_social(const json::Value& value);

}  // namespace hv::player

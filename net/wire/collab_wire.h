#pragma once
// What the collaboration server and its member clients say to each other:
// the line limit, invite codes, peer objects and the relayed lines whose
// sender and role the server writes itself.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/value/value.h"

namespace hv::net {

// The largest payload a peer sends is a 1 MiB document text; written as a
// JSON string each byte may take six ("\u0001"), so a line holds that with
// room for the message around it.
inline constexpr std::size_t kCollabLineLimit = std::size_t{8} << 20;

// An invite: where the host is, the pin of its certificate (64 lower-case
// hexadecimal digits) and a one-time secret (32 of them).
struct InviteCode {
  std::string address;  // "host:port" or "[v6]:port"
  std::string pin;
  std::string secret;
  bool operator==(const InviteCode&) const = default;
};

// One URL-safe token, so a code survives being pasted anywhere.
std::string invite_code_text(const InviteCode& code);
// Nothing when the text is not a code this program made.
std::optional<InviteCode> read_invite_code(std::string_view text);

// {"id","member","name","role"} of one peer in the live room.
json::Value collab_peer(std::uint64_t id, std::string_view name, std::string_view member, std::string_view role);

// A "send" line: the payload's JSON text as written and the one recipient,
// if any. `tag` names the member that must read "send" ("type" between
// client and server, "op" from the engine). Nothing when the line is no
// such object, its "data" is no object or "to" no peer id.
struct SendLine {
  std::string_view data;  // inside the line
  std::optional<std::uint64_t> to;
};
std::optional<SendLine> read_send_line(std::string_view line, std::string_view tag = "type");
// {"data":<data>,"to":<to>,"type":"send"}, without "to" when there is none.
std::string collab_send_line(const SendLine& send);

// {"data":<data>,"from":<from>,"role":<role>,"type":"msg"}, the payload's
// text taken as it came.
std::string collab_msg_line(std::uint64_t from, std::string_view role, std::string_view data);

}  // namespace hv::net

#pragma once
// The join ticket a player's run asks the platform for at its start: the
// room's server, the relay address and the ticket the relay client sends
// as its first line.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "play/cloud/platform_call.h"

namespace hv::play {

struct JoinTicket {
  std::string server_id;
  std::string addr;
  std::string ticket;
  uint32_t players = 0;  // read, not used
  uint32_t max = 0;      // read, not used
};
json::Form<JoinTicket> json_form(json::Tag<JoinTicket>);

// POST "{base}/v1/join" with {"game": <id>}, with the bearer header only
// for a signed-in player. The error is the text for the report.
Result<JoinTicket> request_join_ticket(const std::string& base_url, const std::string& game_id,
                                       const std::optional<std::string>& access_token, const PlatformTimes& times = {});

// Adds `address` to the servers unless an entry equal to it, ignoring the
// case of ASCII letters, is there already.
void allow_relay_server(std::vector<std::string>& servers, const std::string& address);

// {"ticket":"…"} and a line feed: the relay client's first line.
std::string ticket_line(const JoinTicket& ticket);

}  // namespace hv::play

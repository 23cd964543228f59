/*
 * Asks the platform for a place in a room and turns the answer into a JoinTicket or one line of
 * error text. The request goes out through platform_call; the reply body is first made valid
 * UTF-8, and the status then decides whether it is read as a ticket or as an ErrorBody. Two small
 * helpers add an address to a server list and build the line that carries the ticket.
 */
#include "play/cloud/join_ticket.h"

#include "json/read/read.h"
#include "json/text/writer.h"
#include "platform/text/ascii_case.h"
#include "platform/text/utf8.h"

namespace hv::play {

json::Form<JoinTicket> json_form(json::Tag<JoinTicket>) {
  static const auto form = json::record<JoinTicket>("JoinTicket",
                                                    {
                                                        {"server_id", &JoinTicket::server_id, json::required},
                                                        {"addr", &JoinTicket::addr, json::required},
                                                        {"ticket", &JoinTicket::ticket, json::required},
                                                        {"players", &JoinTicket::players},
                                                        {"max", &JoinTicket::max},
                                                    },
                                                    {.ignore_unknown = true});
  return form;
}

Result<JoinTicket> request_join_ticket(const std::string& base_url, const std::string& game_id,
                                       const std::optional<std::string>& access_token, const PlatformTimes& times) {
  const std::string url = trim_base_url(base_url) + "/v1/join";
  json::Value body = json::Value::object();
  body.set("game", json::Value(game_id));
  auto response = platform_call("POST", url, access_token, body, times.connect, times.join);
  if (!response) {
    // The kind of failure picks the prefix: a body too large, cut off or stalled reads as "join
    // body", while other failures name the url.
    if (response.error().kind == net::HttpFailure::TooLarge)
      return fail("join body: response too big for into_string");
    if (response.error().kind == net::HttpFailure::CutOff || response.error().kind == net::HttpFailure::Stalled)
      return fail("join body: " + response.error().message);
    return fail("join " + url + ": " + response.error().message);
  }
  const std::string text = lossy_utf8(response->body);
  if (response->status < 400) {
    Result<JoinTicket> ticket = json::read_text<JoinTicket>(text);
    if (!ticket) return fail("join reply: " + ticket.error().message + "; body=" + text);
    return ticket;
  }
  // With status 409, {"error":"full","message":"No room left"} gives "full: No room left"; a body
  // that does not read as an ErrorBody is quoted after the status instead.
  if (Result<ErrorBody> error = read_error_body(text))
    return fail(error->error.value_or("") + ": " + error->message.value_or(""));
  return fail("join HTTP " + std::to_string(response->status) + ": " + text);
}

// The spelling already in the list stays; an address that differs from it only in letter case
// changes nothing.
void allow_relay_server(std::vector<std::string>& servers, const std::string& address) {
  for (const std::string& entry : servers)
    if (ascii_iequals(entry, address)) return;
  servers.push_back(address);
}

std::string ticket_line(const JoinTicket& ticket) {
  json::Value line = json::Value::object();
  line.set("ticket", json::Value(ticket.ticket));
  return json::to_text(line) + "\n";
}

}  // namespace hv::play

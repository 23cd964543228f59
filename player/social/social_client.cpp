/*
 * Carries the social threads' authenticated HTTP calls and keeps the bearer token they share
 * current. social_request is the fuller way in: it sends through authorized_request, answers a 401
 * by renewing the session and repeating the call once, then turns the reply into JSON or an error
 * text. The token can change while another thread is sending, so it is read and written through
 * two small functions that lock it. Session changes are announced on the event channel for the
 * launcher to pick up.
 */
#include "player/social/social_client.h"

#include <condition_variable>

#include "json/text/reader.h"
#include "json/text/writer.h"
#include "net/http/http_client.h"
#include "project/session/token_refresh.h"

namespace hv::player {

// A kind added to the enum needs its own case here, or the body stays an empty object.
json::Value friend_target_body(const FriendTarget& target) {
  json::Value body = json::Value::object();
  switch (target.kind) {
    case FriendTarget::Kind::UserId: body.set("user_id", target.value); break;
    case FriendTarget::Kind::Handle: body.set("handle", target.value); break;
    case FriendTarget::Kind::FriendCode: body.set("friend_code", target.value); break;
  }
  return body;
}

bool wait_unless_stopped(std::chrono::seconds wait, std::stop_token stop) {
  std::mutex mutex;
  std::condition_variable_any woken;
  std::unique_lock lock(mutex);
  // The predicate is constantly false, so a spurious wake-up goes back to sleep and the wait ends
  // on timeout or stop alone. wait_for returns false in both cases; the stop check tells them
  // apart.
  return !woken.wait_for(lock, stop, wait, [] { return false; }) && !stop.stop_requested();
}

std::string current_access_token(const SocialClient& client) {
  std::lock_guard lock(client.token_mutex);
  return client.token;
}

void replace_access_token(SocialClient& client, std::string token) {
  std::lock_guard lock(client.token_mutex);
  client.token = std::move(token);
}

void send_social_event(const SocialClient& client, SocialEvent event) {
  client.events->send(std::move(event));
  // Repaint comes after the send, so the frame it causes can already find the event. The callback
  // may be empty.
  if (client.repaint) client.repaint();
}

Result<project::PlatformReply> authorized_request(const SocialClient& client, std::string_view method,
                                                  std::string_view path, const json::Value* body,
                                                  std::stop_token stop) {
  net::HttpRequest request;
  request.method = std::string(method);
  request.url = client.base_url + std::string(path);
  // The token is read afresh for each call, which is how the repeat in social_request comes to
  // carry the renewed one.
  request.headers.push_back({"Authorization", "Bearer " + current_access_token(client), true});
  if (body) {
    request.headers.push_back({"Content-Type", "application/json", false});
    request.body = json::to_text(*body);
  }
  request.secrets_first_address_only = true;
  request.connect = client.limits.connect;
  request.idle = client.limits.read;
  request.direct = true;
  auto reply = net::http_call(request, stop);
  if (!reply) {
    // A failure inside the body means the platform did answer, so it is worded apart from not
    // reaching it.
    if (net::failed_in_body(reply.error()))
      return fail("reply: " + reply.error().message);
    return fail("Could not reach Halvern Rire: " + reply.error().message);
  }
  return project::PlatformReply{static_cast<std::uint16_t>(reply->status), std::move(reply->body)};
}

Status refresh_session_or_sign_out(SocialClient& client) {
  auto pair = project::read_session(project::session_file_path());
  if (!pair) return fail("Sign in again");
  auto renewed = project::refresh_tokens(pair->refresh_token, client.limits);
  if (renewed) {
    (void)project::write_sealed_session(renewed->access_token, renewed->refresh_token);
    // The copy into the client must precede the event, which moves both strings out of `renewed`.
    replace_access_token(client, renewed->access_token);
    send_social_event(client,
                      social_event::TokensRefreshed{{std::move(renewed->access_token), std::move(renewed->refresh_token)}});
    return {};
  }
  // Without a response nothing is known about the session, so it is not declared ended.
  if (renewed.error().no_response) return fail("Could not reach Halvern Rire");
  // Refused: another thread or the engine program may have renewed the
  // pair meanwhile, and the platform took only theirs.
  auto again = project::read_session(project::session_file_path());
  // Only a changed refresh token shows a renewal by someone else: if R1 was refused and the file
  // now holds R2, R2's pair is adopted; if it still holds R1, the session is over.
  if (again && again->refresh_token != pair->refresh_token) {
    replace_access_token(client, again->access_token);
    send_social_event(client, social_event::TokensRefreshed{*again});
    return {};
  }
  send_social_event(client, social_event::SessionEnded{});
  return fail("Your session ended. Sign in again.");
}

namespace {

json::Value parse_or_null(std::string_view body) {
  auto parsed = json::parse(body);
  return parsed ? std::move(*parsed) : json::Value();
}

// A 404 with {"message": "No such user"} gives "No such user"; a 502 with an HTML body gives "HTTP
// 502". A suspended account is tested first, so its own description wins over the message.
std::string social_error_text(std::uint16_t status, std::string_view body) {
  const json::Value parsed = parse_or_null(body);
  if (parsed.is_object()) {
    const json::Value* error = parsed.find("error");
    if (status == 403 && error && error->is_string() && error->as_string() == "suspended")
      return project::describe_api_error(status, body);
    const json::Value* message = parsed.find("message");
    if (message && message->is_string() && !message->as_string().empty()) return std::string(message->as_string());
  }
  return "HTTP " + std::to_string(status);
}

}  // namespace

Result<json::Value> social_request(SocialClient& client, std::string_view method, std::string_view path,
                                   const json::Value* body) {
  auto reply = authorized_request(client, method, path, body);
  if (!reply) return std::unexpected(reply.error());
  if (reply->status == 401) {
    if (auto refreshed = refresh_session_or_sign_out(client); !refreshed) return std::unexpected(refreshed.error());
    reply = authorized_request(client, method, path, body);
    if (!reply) return std::unexpected(reply.error());
  }
  // A second 401 also lands here and becomes an error text, so there is no refresh loop.
  if (reply->status >= 400) return fail(social_error_text(reply->status, reply->body));
  return parse_or_null(reply->body);
}

}  // namespace hv::player

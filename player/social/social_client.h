#pragma once
// What the two social threads share: the commands the pages send, the
// events the launcher drains each frame, and the client context with the
// access token that a session refresh replaces. Requests carry the token
// as a bearer header that never follows a redirect.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "json/value/value.h"
#include "platform/core/result.h"
#include "platform/threads/channel.h"
#include "platform/threads/channel_ends.h"
#include "player/social/social_records.h"
#include "project/session/platform_request.h"
#include "project/session/session_file.h"

namespace hv::player {

struct FriendTarget {
  enum class Kind { UserId, Handle, FriendCode };
  Kind kind = Kind::UserId;
  std::string value;
  bool operator==(const FriendTarget&) const = default;
};

// {"user_id": v}, {"handle": v} or {"friend_code": v}.
json::Value friend_target_body(const FriendTarget& target);

namespace social_command {
struct Refresh {};
struct SendRequest {
  FriendTarget target;
};
struct Accept {
  std::string user_id;
};
struct Decline {
  std::string user_id;
};
struct CancelRequest {
  std::string user_id;
};
struct Unfriend {
  std::string user_id;
};
struct Block {
  FriendTarget target;
};
struct Unblock {
  std::string user_id;
};
struct LoadDm {
  std::string peer;
};
struct SendDm {
  std::string peer;
  std::string text;
};
}  // namespace social_command

using SocialCommand =
    std::variant<social_command::Refresh, social_command::SendRequest, social_command::Accept, social_command::Decline,
                 social_command::CancelRequest, social_command::Unfriend, social_command::Block,
                 social_command::Unblock, social_command::LoadDm, social_command::SendDm>;

namespace social_event {
struct Friends {
  FriendsList list;
};
struct Conversations {
  std::vector<Conversation> list;
};
struct DmHistory {
  std::string peer;
  std::vector<ChatMsg> messages;
};
struct StreamEvent {
  std::string name;
  json::Value data;
};
struct Connected {
  bool open = false;
};
struct Notice {
  std::string text;
};
struct Error {
  std::string text;
};
struct TokensRefreshed {
  project::Tokens tokens;
};
struct SessionEnded {};
}  // namespace social_event

using SocialEvent =
    std::variant<social_event::Friends, social_event::Conversations, social_event::DmHistory,
                 social_event::StreamEvent, social_event::Connected, social_event::Notice, social_event::Error,
                 social_event::TokensRefreshed, social_event::SessionEnded>;

// Waits out one back-off of the event stream; false when `stop` was asked
// for meanwhile, which ends the wait at once.
using BackoffWait = std::function<bool(std::chrono::seconds, std::stop_token)>;
bool wait_unless_stopped(std::chrono::seconds wait, std::stop_token stop);

// The context of the social threads; they share it and it lives until both
// have let it go.
struct SocialClient {
  std::shared_ptr<Channel<SocialEvent>> events;
  std::string base_url;  // no trailing "/"
  std::function<void()> repaint;
  project::RequestLimits limits;
  // The event stream's own limits: a silent stream is reopened after this.
  std::chrono::seconds stream_read{60};
  BackoffWait wait_backoff = wait_unless_stopped;

  mutable std::mutex token_mutex;
  std::string token;
};

// A copy of the bearer token, taken under its lock.
std::string current_access_token(const SocialClient& client);
void replace_access_token(SocialClient& client, std::string token);

// Puts the event on the launcher's channel (dropped when nobody receives
// any more) and asks for a repaint either way.
void send_social_event(const SocialClient& client, SocialEvent event);

// One request with the bearer token; every status comes back as a reply.
// Failures: "Could not reach Halvern Rire: <error>", "reply: <error>".
Result<project::PlatformReply> authorized_request(const SocialClient& client, std::string_view method,
                                                  std::string_view path, const json::Value* body,
                                                  std::stop_token stop = {});

// Renews the session from session.json after a 401: the new pair is written
// back, put into the client and announced; a pair renewed meanwhile by the
// other thread or the engine program is adopted; a refused session ends
// (SessionEnded). Failures: "Sign in again", "Could not reach Halvern
// Rire", "Your session ended. Sign in again.".
Status refresh_session_or_sign_out(SocialClient& client);

// An authorized request whose 401 gets one refresh and one repeat; the
// reply as JSON (null when empty or not JSON), or the error text.
Result<json::Value> social_request(SocialClient& client, std::string_view method, std::string_view path,
                                   const json::Value* body = nullptr);

}  // namespace hv::player

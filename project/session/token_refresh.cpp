/*
 * Both public calls go through one template that posts the refresh token, turns a status of 400 or
 * above into an error text and reads other replies as the record asked for. refresh_tokens takes
 * its base from the environment on each call, refresh_token_pair from its caller. Neither stores
 * the new pair; that is left to the caller.
 */
#include "project/session/token_refresh.h"

#include "json/read/read.h"
#include "project/session/platform_base.h"

namespace hv::project {
namespace {

// One request and one reading of its reply for both forms of the answer.
template <class Record>
PlatformResult<Record> refresh_reply_as(std::string_view base, std::string_view refresh_token, RequestLimits limits) {
  json::Value body = json::Value::object();
  body.set("refresh_token", json::Value(std::string(refresh_token)));
  auto reply = post_json(base, "/v1/auth/token/refresh", body, limits);
  if (!reply) return std::unexpected(std::move(reply.error()));
  // post_json hands error statuses back as replies, so this comes before the reading; otherwise a
  // 401 would be reported as an unreadable record.
  if (reply->status >= 400) return std::unexpected(PlatformFailure{describe_api_error(reply->status, reply->body)});
  auto read = json::read_text<Record>(reply->body);
  if (!read) return std::unexpected(PlatformFailure{"refresh reply: " + read.error().message + "; body=" + reply->body});
  return std::move(*read);
}

}  // namespace

PlatformResult<AuthResponse> refresh_tokens(std::string_view refresh_token, RequestLimits limits) {
  return refresh_reply_as<AuthResponse>(platform_base_url_from_env(), refresh_token, limits);
}

PlatformResult<Tokens> refresh_token_pair(std::string_view base, std::string_view refresh_token,
                                          RequestLimits limits) {
  return refresh_reply_as<Tokens>(base, refresh_token, limits);
}

}  // namespace hv::project

#include "project/session/token_refresh.h"

#include "project/session/platform_base.h"

namespace hv::project {

PlatformResult<AuthResponse> refresh_tokens(std::string_view refresh_token, RequestLimits limits) {
  json::Value body = json::Value::object();
  body.set("refresh_token", json::Value(std::string(refresh_token)));
  auto reply = post_json(platform_base_url_from_env(), "/v1/auth/token/refresh", body, limits);
  if (!reply) return std::unexpected(std::move(reply.error()));
  if (reply->status >= 400) return std::unexpected(PlatformFailure{describe_api_error(reply->status, reply->body)});
  auto read = parse_auth_response(reply->body);
  if (!read) return std::unexpected(PlatformFailure{"refresh reply: " + read.error().message + "; body=" + reply->body});
  return std::move(*read);
}

}  // namespace hv::project

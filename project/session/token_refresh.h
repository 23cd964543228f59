#pragma once
// Renewing the token pair: POST /v1/auth/token/refresh with the refresh
// token, no Authorization.

#include <string_view>

#include "project/session/account_records.h"
#include "project/session/platform_request.h"
#include "project/session/session_file.h"

namespace hv::project {

// The new pair and the account, from the platform the environment names.
// Failures: post_json's own (no response stays recognisable as such),
// "refresh reply: <reader's message>; body=<reply>" for an unreadable reply
// below 400, describe_api_error's text for a status of 400 or above.
PlatformResult<AuthResponse> refresh_tokens(std::string_view refresh_token, RequestLimits limits = {});

// The new pair alone, from the platform at `base`, for a program that keeps
// no account record: the reply's `user` may be anything, null included.
// The same request and failures as refresh_tokens.
PlatformResult<Tokens> refresh_token_pair(std::string_view base, std::string_view refresh_token,
                                          RequestLimits limits);

}  // namespace hv::project

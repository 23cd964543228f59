#pragma once
// Renewing the token pair: POST /v1/auth/token/refresh with the refresh
// token, no Authorization.

#include <string_view>

#include "project/session/account_records.h"
#include "project/session/platform_request.h"

namespace hv::project {

// The new pair and the account. Failures: post_json's own (no response
// stays recognisable as such), "refresh reply: <reader's message>;
// body=<reply>" for an unreadable reply below 400, describe_api_error's
// text for a status of 400 or above.
PlatformResult<AuthResponse> refresh_tokens(std::string_view refresh_token, RequestLimits limits = {});

}  // namespace hv::project

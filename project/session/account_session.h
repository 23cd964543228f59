#pragma once
// The launcher's signed-in account in memory: the access token and the
// profile. The refresh token is never kept here; session.json is its one
// store, for the launcher and the engine program alike.

#include <optional>
#include <string>
#include <string_view>

#include "project/session/account_records.h"

namespace hv::project {

struct AccountSession {
  std::string access_token;
  User user;
};

// Empty while nobody is signed in.
using SessionSlot = std::optional<AccountSession>;

// Makes a freshly signed-in account the session: the pair is written to
// session.json (a failed write is ignored; the session holds in memory
// until the launcher closes) and the slot holds the token and the user.
void adopt_session(SessionSlot& slot, User user, std::string access_token, std::string_view refresh_token);

}  // namespace hv::project

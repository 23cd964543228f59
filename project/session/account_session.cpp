#include "project/session/account_session.h"

#include "project/session/session_file.h"

namespace hv::project {

void adopt_session(SessionSlot& slot, User user, std::string access_token, std::string_view refresh_token) {
  (void)write_sealed_session(access_token, refresh_token);
  slot = AccountSession{std::move(access_token), std::move(user)};
}

}  // namespace hv::project

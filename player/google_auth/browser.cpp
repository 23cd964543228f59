/*
 * Hands the sign-in's default browser opener to the platform's web address helper.
 */
#include "platform/helpers/web_address.h"
#include "player/google_auth/google_sign_in.h"

namespace hv::player {

Status open_in_browser(const std::string& url) { return open_web_address(url); }

}  // namespace hv::player

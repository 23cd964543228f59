#pragma once
// Where the platform's web service is: HALVERN_PLAY_PLATFORM when it names
// an acceptable address, else the built-in one. Request paths such as
// "/v1/auth/token/refresh" are appended to it, so it never ends with "/".

#include <optional>
#include <string>
#include <string_view>

namespace hv::project {

inline constexpr std::string_view kDefaultPlatformBase = "https://api.halvern.net";

// Accepted: any https address with a host, and http only to localhost,
// 127.x.y.z or [::1] (scheme letters in any case); white space around it
// and trailing "/" are dropped. Anything else gives the default.
std::string platform_base_url(std::optional<std::string_view> setting);

// Read again on every call; a variable that is not UTF-8 counts as unset.
std::string platform_base_url_from_env();

}  // namespace hv::project

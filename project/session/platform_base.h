#pragma once
// Where the platform's web service is: HALVERN_PLAY_PLATFORM when it names
// an acceptable address, else the built-in one. Request paths such as
// "/v1/auth/token/refresh" are appended to it, so it never ends with "/".

#include <optional>
#include <string>
#include <string_view>

namespace hv::project {

// The built-in address is a setting of the build (HV_PLATFORM_BASE); until
// the service has its own address it lies under the reserved .invalid
// domain, so a run that reaches for it fails at once and plays as a guest.
inline constexpr std::string_view kDefaultPlatformBase = HV_PLATFORM_BASE;

// Accepted: any https address with a host, and http only to localhost,
// 127.x.y.z or [::1] (scheme letters in any case); white space around it
// and trailing "/" are dropped. Anything else gives the default.
std::string platform_base_url(std::optional<std::string_view> setting);

// Read again on every call; a variable that is not UTF-8 counts as unset.
std::string platform_base_url_from_env();

}  // namespace hv::project

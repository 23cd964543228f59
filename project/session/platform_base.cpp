#include "project/session/platform_base.h"

#include <cstdlib>

#include "platform/text/ascii_case.h"
#include "json/files/text_file.h"
#include "platform/text/white_space.h"

namespace hv::project {
namespace {

// The authority of an address after its scheme, without the user part.
std::string_view address_authority(std::string_view rest) {
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (auto at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  return rest;
}

bool is_loopback_ipv4(std::string_view host) {
  // Four numbers of 0-255 separated by dots, the first 127.
  int parts = 0;
  std::size_t pos = 0;
  while (true) {
    std::size_t dot = host.find('.', pos);
    std::string_view part = host.substr(pos, dot == std::string_view::npos ? std::string_view::npos : dot - pos);
    if (part.empty() || part.size() > 3) return false;
    int value = 0;
    for (char c : part) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    if (value > 255 || (parts == 0 && value != 127)) return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    pos = dot + 1;
  }
  return parts == 4;
}

bool is_loopback_host(std::string_view authority) {
  std::string_view host;
  if (authority.starts_with("[")) {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return false;
    host = authority.substr(1, close - 1);
    return host == "::1";
  }
  host = authority.substr(0, authority.find(':'));
  return ascii_iequals(host, "localhost") || is_loopback_ipv4(host);
}

bool acceptable_base(std::string_view value) {
  if (ascii_istarts_with(value, "https://")) return !address_authority(value.substr(8)).empty();
  if (ascii_istarts_with(value, "http://")) return is_loopback_host(address_authority(value.substr(7)));
  return false;
}

}  // namespace

std::string platform_base_url(std::optional<std::string_view> setting) {
  if (!setting) return std::string(kDefaultPlatformBase);
  std::string_view value = trim_white_space(*setting);
  while (value.ends_with('/')) value.remove_suffix(1);
  if (value.empty() || !acceptable_base(value)) return std::string(kDefaultPlatformBase);
  return std::string(value);
}

std::string platform_base_url_from_env() {
  const char* value = std::getenv("HALVERN_PLAY_PLATFORM");
  if (!value || !json::is_utf8(value)) return platform_base_url(std::nullopt);
  return platform_base_url(std::string_view(value));
}

}  // namespace hv::project

#include "engine/net/address_policy.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/text/white_space.h"
#include "platform/text/utf8.h"

namespace hv::engine {

json::Form<NetPolicy> json_form(json::Tag<NetPolicy>) {
  static const auto form = json::record<NetPolicy>("NetPolicy", {
                                                                    {"servers", &NetPolicy::servers},
                                                                    {"lan", &NetPolicy::lan},
                                                                });
  return form;
}

namespace {

// Unicode white space off both ends.
std::string_view trim_address_text(std::string_view text) {
  for (;;) {
    char32_t c = 0;
    std::size_t n = hv::decode_utf8(text, 0, c);
    if (text.empty() || n == 0 || !is_white_space(c)) break;
    text.remove_prefix(n);
  }
  for (;;) {
    std::size_t start = text.size();
    while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80) --start;
    if (start == 0) break;
    --start;
    char32_t c = 0;
    if (hv::decode_utf8(text, start, c) != text.size() - start || !is_white_space(c)) break;
    text.remove_suffix(text.size() - start);
  }
  return text;
}

// An optional "+" and decimal digits, at most 65535.
std::optional<uint16_t> parse_port(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint32_t>(c - '0');
    if (value > 65535) return std::nullopt;
  }
  return static_cast<uint16_t>(value);
}

struct IpAddress {
  bool v6 = false;
  std::array<uint8_t, 16> bytes{};  // v4 in the first four
};

// Standard forms only: a dotted IPv4 address without leading zeros, or an
// IPv6 text; the whole host must be consumed.
std::optional<IpAddress> parse_ip(std::string_view host) {
  if (host.empty() || host.size() > 63) return std::nullopt;
  char buffer[64];
  std::memcpy(buffer, host.data(), host.size());
  buffer[host.size()] = '\0';
  IpAddress ip;
  if (::inet_pton(AF_INET, buffer, ip.bytes.data()) == 1) return ip;
  ip.v6 = true;
  if (::inet_pton(AF_INET6, buffer, ip.bytes.data()) == 1) return ip;
  return std::nullopt;
}

bool private_v4(const uint8_t* a) {
  return a[0] == 10 || a[0] == 127 || (a[0] == 100 && (a[1] & 0xC0) == 64) || (a[0] == 172 && (a[1] & 0xF0) == 16) ||
         (a[0] == 192 && a[1] == 168);
}

bool is_mapped_v4(const IpAddress& ip) {
  static constexpr uint8_t prefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  return ip.v6 && std::memcmp(ip.bytes.data(), prefix, 12) == 0;
}

bool is_v6_loopback(const IpAddress& ip) {
  for (int i = 0; i < 15; ++i)
    if (ip.bytes[i] != 0) return false;
  return ip.bytes[15] == 1;
}

bool private_ip(const IpAddress& ip) {
  if (!ip.v6) return private_v4(ip.bytes.data());
  if (is_mapped_v4(ip)) return private_v4(ip.bytes.data() + 12);
  return is_v6_loopback(ip) || (ip.bytes[0] & 0xFE) == 0xFC;
}

}  // namespace

Result<NetAddress> normalize_net_address(std::string_view given) {
  std::string text(trim_address_text(given));
  if (text.empty()) return fail("empty address");
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  const std::string as_given(given);
  NetAddress out;
  std::optional<std::string_view> port_text;
  std::string_view rest = text;
  if (rest.starts_with('[')) {
    const std::size_t close = rest.find(']', 1);
    if (close == std::string_view::npos) return fail(as_given + ": missing ']'");
    out.host = std::string(rest.substr(1, close - 1));
    if (close + 1 < rest.size() && rest[close + 1] == ':') port_text = rest.substr(close + 2);
  } else {
    const std::size_t colons = static_cast<std::size_t>(std::count(rest.begin(), rest.end(), ':'));
    if (colons == 1) {
      const std::size_t at = rest.find(':');
      out.host = std::string(rest.substr(0, at));
      port_text = rest.substr(at + 1);
    } else {
      out.host = std::string(rest);
    }
  }
  if (port_text) {
    std::optional<uint16_t> port = parse_port(*port_text);
    if (!port) return fail(as_given + ": port is not a number from 1024 to 65535");
    out.port = *port;
  }
  if (out.host.empty()) return fail(as_given + ": no host");
  return out;
}

Status check_manifest_servers(const std::vector<std::string>& servers) {
  for (const std::string& entry : servers) {
    Result<NetAddress> address = normalize_net_address(entry);
    if (!address) return fail("game.json: net.servers: " + address.error().message);
    if (address->port < kLowestRelayPort)
      return fail("game.json: net.servers: " + entry + ": ports below 1024 are not allowed");
  }
  return {};
}

AllowedServers collect_allowed_servers(const std::vector<std::string>& servers) {
  AllowedServers out;
  for (const std::string& entry : servers) {
    Result<NetAddress> address = normalize_net_address(entry);
    const bool drop = address && (address->host == "localhost" || is_private_address(address->host));
    if (drop)
      out.messages.push_back("game.json: net.servers: " + entry +
                             ": a player's game may not reach private or loopback addresses");
    else
      out.kept.push_back(entry);
  }
  return out;
}

bool is_private_address(std::string_view host) {
  std::optional<IpAddress> ip = parse_ip(host);
  return ip && private_ip(*ip);
}

}  // namespace hv::engine

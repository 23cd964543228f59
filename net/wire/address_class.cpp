/*
 * Sorts IP addresses into classes by masking their leading bytes, and lets a rule pick which class
 * is allowed. Bytes are in network order, with an IPv4 address in the first four. The blocked and
 * private tests send an IPv4-mapped address to the IPv4 checks, using the four bytes that start at
 * offset 12.
 */
#include "net/wire/address_class.h"

#include <cstring>

namespace hv::net {

namespace {

bool mapped_v4(const IpAddress& ip) {
  static constexpr uint8_t prefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  return ip.v6 && std::memcmp(ip.bytes.data(), prefix, 12) == 0;
}

bool blocked_v4(const uint8_t* a) {
  const bool zero = a[0] == 0 && a[1] == 0 && a[2] == 0 && a[3] == 0;
  const bool broadcast = a[0] == 255 && a[1] == 255 && a[2] == 255 && a[3] == 255;
  // Masking with 0xF0 keeps the top four bits, so 224 to 239 all give 224, while 240 stays 240 and
  // does not match.
  return zero || broadcast || (a[0] & 0xF0) == 224 || (a[0] == 169 && a[1] == 254);
}

bool private_v4(const uint8_t* a) {
  // For 100.64/10 the second byte must be 64 to 127: 100 & 0xC0 is 64, but 128 & 0xC0 is 128. For
  // 172.16/12 it must be 16 to 31.
  return a[0] == 10 || a[0] == 127 || (a[0] == 100 && (a[1] & 0xC0) == 64) || (a[0] == 172 && (a[1] & 0xF0) == 16) ||
         (a[0] == 192 && a[1] == 168);
}

bool v6_is(const IpAddress& ip, uint8_t last) {
  for (int i = 0; i < 15; ++i)
    if (ip.bytes[i] != 0) return false;
  return ip.bytes[15] == last;
}

}  // namespace

bool is_blocked_address(const IpAddress& ip) {
  if (!ip.v6) return blocked_v4(ip.bytes.data());
  if (mapped_v4(ip)) return blocked_v4(ip.bytes.data() + 12);
  // The two top bits of the second byte complete the /10, so fe80 to febf match.
  return v6_is(ip, 0) || ip.bytes[0] == 0xFF || (ip.bytes[0] == 0xFE && (ip.bytes[1] & 0xC0) == 0x80);
}

bool is_private_address(const IpAddress& ip) {
  if (!ip.v6) return private_v4(ip.bytes.data());
  if (mapped_v4(ip)) return private_v4(ip.bytes.data() + 12);
  // Dropping the lowest bit lets both fc and fd match, which is fc00::/7.
  return v6_is(ip, 1) || (ip.bytes[0] & 0xFE) == 0xFC;
}

bool is_loopback_address(const IpAddress& ip) { return ip.v6 ? v6_is(ip, 1) : ip.bytes[0] == 127; }

bool is_public_address(const IpAddress& ip) { return !is_blocked_address(ip) && !is_private_address(ip); }

bool is_unblocked_address(const IpAddress& ip) { return !is_blocked_address(ip); }

bool rule_allows(AddressRule rule, const IpAddress& ip) {
  switch (rule) {
    case AddressRule::Loopback: return is_loopback_address(ip);
    case AddressRule::Public: return is_public_address(ip);
    case AddressRule::Unblocked: return is_unblocked_address(ip);
  }
  // A value outside the enum allows nothing.
  return false;
}

}  // namespace hv::net

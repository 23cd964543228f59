#pragma once
// Classes of IP addresses that a relay connection may or may not reach, and
// the rule that every resolved address of an allowed target must satisfy.
// An IPv4-mapped IPv6 address (::ffff:a.b.c.d) is blocked or private as its
// IPv4 part is; as loopback only ::1 counts among IPv6 addresses.

#include "platform/net/tcp.h"

namespace hv::net {

// 0.0.0.0, 255.255.255.255, multicast and link-local; ::, ff00::/8, fe80::/10.
bool is_blocked_address(const IpAddress& ip);
// 10/8, 127/8, 100.64/10, 172.16/12, 192.168/16; ::1 and fc00::/7.
bool is_private_address(const IpAddress& ip);
// 127/8 and ::1.
bool is_loopback_address(const IpAddress& ip);
bool is_public_address(const IpAddress& ip);     // neither blocked nor private
bool is_unblocked_address(const IpAddress& ip);  // not blocked

enum class AddressRule { Loopback, Public, Unblocked };

bool rule_allows(AddressRule rule, const IpAddress& ip);

}  // namespace hv::net

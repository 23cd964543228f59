#pragma once
// Which process holds the socket listening on a loopback TCP port, read
// from the kernel's tables: the port's listening sockets in /proc/net/tcp
// and /proc/net/tcp6, then the descriptors a process has open. A program
// that started a server as a child tells by this whether an answer on the
// port came from that child or from someone else who holds the port.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/core/result.h"

namespace hv::net {

// The inodes of the sockets in the text of /proc/net/tcp (or, with `ipv6`,
// of /proc/net/tcp6) that listen on `port` at an address taking connections
// to 127.0.0.1: 127.0.0.1 or any address; for IPv6 also :: and
// ::ffff:127.0.0.1.
std::vector<std::uint64_t> loopback_listeners_in_table(std::string_view table, std::uint16_t port, bool ipv6);

// Whether process `pid` has a socket open that listens for 127.0.0.1 on
// `port`. An error when the kernel's tables or the process's descriptors
// cannot be read (a process that has ended has none).
Result<bool> holds_loopback_listener(pid_t pid, std::uint16_t port);

// A process that holds a socket listening for 127.0.0.1 on `port`, when one
// can be found among the processes whose descriptors this one may read.
std::optional<pid_t> loopback_listener_holder(std::uint16_t port);

}  // namespace hv::net

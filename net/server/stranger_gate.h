#pragma once
// The collaboration server's door: the connections that have not yet shown
// who they are (the TLS handshake and a first request that succeeded, or
// the live room's hello with a member's secret). Anyone on the network can
// open one, so they are counted apart from the members: each address may
// keep a few waiting, all of them together a bounded number, and when that
// number is reached the newcomer still gets in: the oldest waiting
// connection of the address that holds the most goes instead. A crowd of
// strangers therefore never keeps a member from reaching the door, and a
// member's own connection goes only if that many strangers arrive while it
// shakes hands.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>

#include "platform/net/tcp.h"

namespace hv::net {

struct StrangerLimits {
  std::size_t per_address = 16;
  std::size_t total = 256;
};

class StrangerGate {
 public:
  explicit StrangerGate(StrangerLimits limits) : limits_(limits) {}

  // Whether one more connection from `ip` may wait.
  bool admits(const IpAddress& ip) const;
  // A waiting connection to let go so that one more fits; none while there
  // is room.
  std::optional<int> to_let_go() const;
  void arrive(int fd, const IpAddress& ip);
  // The connection showed who it is, or went; nothing for one not waiting.
  void leave(int fd);
  bool waiting(int fd) const { return waiting_.contains(fd); }
  std::size_t count() const { return waiting_.size(); }

 private:
  struct Entry {
    IpAddress ip;
    std::uint64_t arrival = 0;
  };
  struct IpLess {
    bool operator()(const IpAddress& a, const IpAddress& b) const {
      return a.v6 != b.v6 ? a.v6 < b.v6 : a.bytes < b.bytes;
    }
  };
  StrangerLimits limits_;
  std::map<int, Entry> waiting_;
  std::map<IpAddress, std::size_t, IpLess> per_address_;
  std::uint64_t arrivals_ = 0;
};

}  // namespace hv::net

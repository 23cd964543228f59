#pragma once
// The collaboration server's door: the connections that have not yet shown
// who they are (the TLS handshake and a first request that succeeded, or
// the live room's hello with a member's secret). Anyone on the network can
// open one, so they are counted apart from the members: each address may
// keep a few waiting, all of them together a bounded number. A newcomer
// always gets in: when its address holds its share, one of that address's
// waiting connections goes instead, and when the door is full, one of the
// address that holds the most. The one that goes is a silent one (no
// greeting the host could answer), the oldest of those, and otherwise the
// one that has stood still longest since it arrived or last moved on (its
// handshake begun, its handshake done). A member's client shakes hands at
// once and moves on at every round trip, while a stranger that finished its
// handshake and says nothing only ages; so a crowd of connections that say
// nothing, dribble bytes or shake hands and fall quiet, from any number of
// addresses or from the member's own (the same computer, the same network
// behind one router), never keeps it from reaching the door: one that
// seems silent is heard before it goes, so a greeting waiting unread keeps
// its place, and the crowd would have to move on a door's (or a share's)
// worth of times between two of the member's steps (its client knocks
// again when it was let go unheard).

#include <cstddef>
#include <cstdint>
#include <functional>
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

  // A waiting connection to let go so that one more from `ip` fits; none
  // while there is room.
  std::optional<int> to_let_go(const IpAddress& ip) const;
  // The same, but one that came least far is first heard (`hear` reads
  // what it sent, which may move it on or end it) and goes only if it
  // still came no farther.
  std::optional<int> to_let_go_heard(const IpAddress& ip, const std::function<void(int fd)>& hear);
  void arrive(int fd, const IpAddress& ip);
  // How far a waiting connection came: it never goes back.
  enum class Progress : std::uint8_t { Silent, Shaking, Shaken };
  void progressed(int fd, Progress progress);
  // The connection showed who it is, or went; nothing for one not waiting.
  void leave(int fd);
  bool waiting(int fd) const { return waiting_.contains(fd); }
  std::size_t count() const { return waiting_.size(); }

 private:
  struct Entry {
    IpAddress ip;
    std::uint64_t stepped = 0;  // when it arrived or last moved on
    Progress progress = Progress::Silent;
  };
  struct IpLess {
    bool operator()(const IpAddress& a, const IpAddress& b) const {
      return a.v6 != b.v6 ? a.v6 < b.v6 : a.bytes < b.bytes;
    }
  };
  StrangerLimits limits_;
  std::map<int, Entry> waiting_;
  std::map<IpAddress, std::size_t, IpLess> per_address_;
  std::uint64_t moments_ = 0;  // arrivals and steps, in order
};

}  // namespace hv::net

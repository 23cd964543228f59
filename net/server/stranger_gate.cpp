#include "net/server/stranger_gate.h"

#include <algorithm>

namespace hv::net {

bool StrangerGate::admits(const IpAddress& ip) const {
  auto it = per_address_.find(ip);
  return it == per_address_.end() || it->second < limits_.per_address;
}

std::optional<int> StrangerGate::to_let_go() const {
  if (waiting_.size() < limits_.total || waiting_.empty()) return std::nullopt;
  std::size_t most = 0;
  for (const auto& [ip, n] : per_address_) most = std::max(most, n);
  // The oldest of the most crowded addresses, whichever of them it is at.
  std::optional<int> oldest;
  std::uint64_t first = UINT64_MAX;
  for (const auto& [fd, e] : waiting_) {
    if (e.arrival < first && per_address_.at(e.ip) == most) {
      first = e.arrival;
      oldest = fd;
    }
  }
  return oldest;
}

void StrangerGate::arrive(int fd, const IpAddress& ip) {
  leave(fd);
  waiting_.emplace(fd, Entry{ip, arrivals_++});
  ++per_address_[ip];
}

void StrangerGate::leave(int fd) {
  auto it = waiting_.find(fd);
  if (it == waiting_.end()) return;
  auto count = per_address_.find(it->second.ip);
  if (--count->second == 0) per_address_.erase(count);
  waiting_.erase(it);
}

}  // namespace hv::net

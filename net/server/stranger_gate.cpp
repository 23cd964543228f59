#include "net/server/stranger_gate.h"

#include <algorithm>
#include <vector>

namespace hv::net {

std::optional<int> StrangerGate::to_let_go(const IpAddress& ip) const {
  if (waiting_.empty()) return std::nullopt;
  const auto own = per_address_.find(ip);
  const bool share_full = own != per_address_.end() && own->second >= limits_.per_address;
  if (!share_full && waiting_.size() < limits_.total) return std::nullopt;
  std::size_t most = 0;
  for (const auto& [address, n] : per_address_) most = std::max(most, n);
  // From the newcomer's own address, or from the most crowded ones.
  const auto from = [&](const IpAddress& at) { return share_full ? at == ip : per_address_.at(at) == most; };
  // Silent ones first (heard before they go), then whichever has stood
  // still the longest: a member's client moves on at every round trip,
  // while one that finished its handshake and says nothing only ages.
  std::optional<int> goes;
  const Entry* chosen = nullptr;
  for (const auto& [fd, e] : waiting_) {
    if (!from(e.ip)) continue;
    const bool silent = e.progress == Progress::Silent;
    const bool chosen_silent = chosen && chosen->progress == Progress::Silent;
    if (!chosen || (silent && !chosen_silent) || (silent == chosen_silent && e.stepped < chosen->stepped)) {
      chosen = &e;
      goes = fd;
    }
  }
  return goes;
}

std::optional<int> StrangerGate::to_let_go_heard(const IpAddress& ip, const std::function<void(int fd)>& hear) {
  std::vector<int> heard;
  for (;;) {
    const std::optional<int> fd = to_let_go(ip);
    if (!fd || waiting_.at(*fd).progress != Progress::Silent || std::ranges::find(heard, *fd) != heard.end()) return fd;
    heard.push_back(*fd);
    hear(*fd);
  }
}

void StrangerGate::arrive(int fd, const IpAddress& ip) {
  leave(fd);
  const std::uint64_t now = moments_++;
  waiting_.emplace(fd, Entry{ip, now, Progress::Silent});
  ++per_address_[ip];
}

void StrangerGate::progressed(int fd, Progress progress) {
  auto it = waiting_.find(fd);
  if (it == waiting_.end() || progress <= it->second.progress) return;
  it->second.progress = progress;
  it->second.stepped = moments_++;
}

void StrangerGate::leave(int fd) {
  auto it = waiting_.find(fd);
  if (it == waiting_.end()) return;
  auto count = per_address_.find(it->second.ip);
  if (--count->second == 0) per_address_.erase(count);
  waiting_.erase(it);
}

}  // namespace hv::net

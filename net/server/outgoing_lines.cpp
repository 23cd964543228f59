/*
 * Queues LF-ended lines in a deque of blocks: push fills the last one while front and take drain
 * the first.
 */
#include "net/server/outgoing_lines.h"

#include <algorithm>

namespace hv::net {

void OutgoingLines::push(std::string_view line) {
  const std::size_t cost = line.size() + 1;
  // A block is never grown past what it reserved, so no append doubles it.
  if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < cost) {
    blocks_.emplace_back();
    // A line of 70,000 bytes costs 70,001, above kBlock's 65,536, so its block reserves exactly
    // what it needs.
    blocks_.back().reserve(std::max(kBlock, cost));
  }
  std::string& block = blocks_.back();
  block.append(line);
  block.push_back('\n');
  bytes_ += cost;
  ++lines_;
}

std::string_view OutgoingLines::front() const {
  if (blocks_.empty()) return {};
  return std::string_view(blocks_.front()).substr(front_start_);
}

void OutgoingLines::take(std::size_t n) {
  while (n > 0 && !blocks_.empty()) {
    const std::string& block = blocks_.front();
    const std::size_t here = std::min(n, block.size() - front_start_);
    const char* from = block.data() + front_start_;
    // A line counts as taken only once its LF is, so a partial send leaves it in lines_.
    lines_ -= static_cast<std::size_t>(std::count(from, from + here, '\n'));
    bytes_ -= here;
    front_start_ += here;
    n -= here;
    if (front_start_ == block.size()) {
      blocks_.pop_front();
      front_start_ = 0;
    }
  }
}

std::size_t OutgoingLines::held() const {
  std::size_t out = 0;
  // Capacity rather than size: bytes already taken still occupy memory until their block is
  // popped.
  for (const std::string& block : blocks_) out += block.capacity();
  return out;
}

}  // namespace hv::net

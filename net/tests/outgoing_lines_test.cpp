// A relay client's waiting lines: they come out in order whatever the
// socket takes at a time, and the memory held follows what waits.
#include <gtest/gtest.h>

#include <string>

#include "net/server/outgoing_lines.h"

namespace hv::net {
namespace {

// Takes everything from `q`, `step` bytes at a time (the socket's share).
std::string take_all(OutgoingLines& q, std::size_t step) {
  std::string out;
  while (!q.empty()) {
    const std::string_view next = q.front().substr(0, step);
    out += next;
    q.take(next.size());
  }
  return out;
}

TEST(OutgoingLines, LinesComeOutInOrderAndAreCountedAsTheyGo) {
  const std::string big(OutgoingLines::kBlock + 10, 'b');
  for (const std::size_t step : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, std::size_t{1} << 20}) {
    SCOPED_TRACE(step);
    OutgoingLines q;
    q.push("one");
    q.push(big);
    q.push("");
    q.push("three");
    EXPECT_EQ(q.lines(), 4u);
    EXPECT_EQ(q.bytes(), 4 + big.size() + 1 + 1 + 6);
    const std::string_view first = q.front().substr(0, step);
    std::string out(first);
    q.take(first.size());
    EXPECT_EQ(q.lines(), step >= 4 ? 3u : 4u);
    out += take_all(q, step);
    EXPECT_EQ(out, "one\n" + big + "\n\nthree\n");
    EXPECT_EQ(q.lines(), 0u);
    EXPECT_EQ(q.held(), 0u);
  }
}

// A client that reads a little less than it is sent: the old buffer was
// emptied only when the socket took everything, so it grew with every line.
TEST(OutgoingLines, WhatIsHeldFollowsWhatWaits) {
  OutgoingLines q;
  const std::string line(1000, 'l');
  std::size_t most_waiting = 0;
  for (int round = 0; round < 5000; ++round) {
    q.push(line);
    q.push(line);
    std::size_t socket_takes = 1900;
    while (socket_takes > 0 && !q.empty()) {
      const std::size_t n = std::min(socket_takes, q.front().size());
      q.take(n);
      socket_takes -= n;
    }
    most_waiting = std::max(most_waiting, q.bytes());
    // Past what waits: a block at each end, and what a block cannot fit at
    // its end (less than a line).
    ASSERT_LE(q.held(), q.bytes() + q.bytes() / 32 + 2 * OutgoingLines::kBlock) << round;
  }
  EXPECT_GT(most_waiting, 500'000u);
  (void)take_all(q, 100'000);
  EXPECT_EQ(q.held(), 0u);
}

}  // namespace
}  // namespace hv::net

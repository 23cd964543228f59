// The collaboration server's door: each address's share, and who goes when
// the door is full.

#include <gtest/gtest.h>

#include "net/server/stranger_gate.h"
#include "net/tests/stranger_flood.h"

namespace hv::net {
namespace {

using testing::loopback_ip;

TEST(StrangerGate, EachAddressWaitsWithinItsShareAndTheMostCrowdedMakesRoom) {
  StrangerGate gate({.per_address = 2, .total = 4});
  const IpAddress a = loopback_ip(2), b = loopback_ip(3), c = loopback_ip(4);
  gate.arrive(10, b);
  gate.arrive(11, a);
  gate.arrive(12, a);
  EXPECT_FALSE(gate.admits(a));
  EXPECT_TRUE(gate.admits(b));
  EXPECT_EQ(gate.to_let_go(), std::nullopt) << "room for one more";
  gate.arrive(13, c);
  // Full: the oldest of the address holding the most goes, though b came first.
  EXPECT_EQ(gate.to_let_go(), 11);
  gate.leave(11);
  EXPECT_TRUE(gate.admits(a));
  gate.arrive(14, b);
  // a, b and c hold 1, 2 and 1: b's oldest.
  EXPECT_EQ(gate.to_let_go(), 10);
  // One that showed who it is leaves the door; one never there changes nothing.
  gate.leave(14);
  gate.leave(99);
  EXPECT_EQ(gate.count(), 3u);
  EXPECT_FALSE(gate.waiting(14));
  EXPECT_TRUE(gate.waiting(12));
  // With every address at one, the oldest of all.
  gate.leave(10);
  gate.arrive(15, loopback_ip(5));
  gate.arrive(16, loopback_ip(6));
  EXPECT_EQ(gate.to_let_go(), 12);
}

}  // namespace
}  // namespace hv::net

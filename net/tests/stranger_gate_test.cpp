// The collaboration server's door: each address's share, and who goes when
// the door is full.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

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
  // a holds its share: its oldest makes room for its newcomer, which may be
  // the member behind the same router as the crowd.
  EXPECT_EQ(gate.to_let_go(a), 11);
  EXPECT_EQ(gate.to_let_go(b), std::nullopt) << "room for one more";
  gate.arrive(13, c);
  // Full: the oldest of the address holding the most goes, though b came first.
  EXPECT_EQ(gate.to_let_go(c), 11);
  EXPECT_EQ(gate.to_let_go(b), 11);
  gate.leave(11);
  EXPECT_EQ(gate.to_let_go(a), std::nullopt);
  gate.arrive(14, b);
  // a, b and c hold 1, 2 and 1: b's oldest.
  EXPECT_EQ(gate.to_let_go(c), 10);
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
  EXPECT_EQ(gate.to_let_go(loopback_ip(7)), 12);
}

// Silent ones go first, then the one that has stood still longest: a
// member's client that the host answered outlasts any number of silent
// strangers of its address, and of the most crowded one.
TEST(StrangerGate, TheOneThatCameLeastFarGoesFirst) {
  using P = StrangerGate::Progress;
  StrangerGate gate({.per_address = 3, .total = 5});
  const IpAddress a = loopback_ip(2), b = loopback_ip(3);
  gate.arrive(10, a);
  gate.arrive(11, a);
  gate.progressed(10, P::Shaking);
  gate.arrive(12, a);  // the member, newest, not read yet
  EXPECT_EQ(gate.to_let_go(a), 11) << "the older of the silent ones, though 10 is older still";
  gate.leave(11);
  gate.arrive(13, a);
  EXPECT_EQ(gate.to_let_go(a), 12) << "the older of the silent ones";
  gate.progressed(12, P::Shaken);
  EXPECT_EQ(gate.to_let_go(a), 13) << "a newcomer that said nothing goes before those that did";
  gate.progressed(13, P::Shaking);
  gate.progressed(13, P::Silent);
  EXPECT_EQ(gate.to_let_go(a), 10) << "progress never goes back; 10 moved on first, and not since";
  gate.progressed(10, P::Shaken);
  gate.progressed(13, P::Shaken);
  EXPECT_EQ(gate.to_let_go(a), 12) << "all shaken: the one that finished first, idle since";
  // The full door takes from the most crowded address in the same order.
  gate.arrive(20, b);
  gate.arrive(21, b);
  EXPECT_EQ(gate.to_let_go(loopback_ip(4)), 12);
  gate.progressed(99, P::Shaken);  // not waiting: nothing
  EXPECT_EQ(gate.count(), 5u);
}

// Crowds at a full door, each newcomer's and member's step given in the
// order the host saw them. Strangers that finished the handshake and say
// nothing only age while a member's client moves on at each round trip, so
// they go before it however many addresses they come from; only a crowd
// that moves on more often than the member between two of its steps gets
// ahead of it.
TEST(StrangerGate, TheOneThatStoodStillLongestGoes) {
  using P = StrangerGate::Progress;
  struct Step {
    int fd;
    std::uint8_t address;  // arrives from 127.0.0.<address>; 0: moves on
    P progress = P::Silent;
  };
  struct Case {
    const char* what;
    StrangerLimits limits;
    std::vector<Step> steps;
    std::uint8_t newcomer;
    std::optional<int> goes;
  };
  const Case cases[] = {
      {"one to an address, all shaken and idle; the member mid-handshake",
       {.per_address = 4, .total = 4},
       {{1, 2}, {1, 0, P::Shaken}, {2, 3}, {2, 0, P::Shaken}, {3, 4}, {3, 0, P::Shaken}, {9, 5}, {9, 0, P::Shaking}},
       2,
       1},
      {"the same, the member's handshake done",
       {.per_address = 4, .total = 4},
       {{1, 2}, {1, 0, P::Shaken}, {2, 3}, {2, 0, P::Shaken}, {3, 4}, {3, 0, P::Shaken}, {9, 5}, {9, 0, P::Shaken}},
       6,
       1},
      {"idle since long before the member arrived, though they came after others",
       {.per_address = 4, .total = 4},
       {{1, 2}, {2, 3}, {2, 0, P::Shaken}, {1, 0, P::Shaking}, {3, 4}, {3, 0, P::Shaken}, {9, 5}, {9, 0, P::Shaking}},
       6,
       2},
      {"a flood of handshakes begun after the member's: the member finishes and outlasts them",
       {.per_address = 4, .total = 4},
       {{9, 5}, {9, 0, P::Shaking}, {1, 2}, {1, 0, P::Shaking}, {2, 3}, {2, 0, P::Shaking}, {3, 4},
        {3, 0, P::Shaking}, {9, 0, P::Shaken}},
       6,
       1},
      {"a silent one goes before any that moved on, however long idle",
       {.per_address = 4, .total = 4},
       {{1, 2}, {1, 0, P::Shaken}, {2, 3}, {2, 0, P::Shaken}, {9, 5}, {9, 0, P::Shaking}, {3, 4}},
       6,
       3},
      {"from the member's own address: its idle neighbours go first",
       {.per_address = 3, .total = 8},
       {{1, 2}, {1, 0, P::Shaken}, {2, 2}, {2, 0, P::Shaken}, {9, 2}, {9, 0, P::Shaking}},
       2,
       1},
      {"a crowd that moved on more often than the member, after its last step",
       {.per_address = 4, .total = 4},
       {{9, 5}, {9, 0, P::Shaking}, {1, 2}, {1, 0, P::Shaken}, {2, 3}, {2, 0, P::Shaken}, {3, 4}, {3, 0, P::Shaken}},
       6,
       9},
      {"an address holding two gives one up before the member's holding one",
       {.per_address = 4, .total = 4},
       {{1, 2}, {1, 0, P::Shaken}, {9, 5}, {9, 0, P::Shaking}, {2, 3}, {3, 3}, {2, 0, P::Shaken}, {3, 0, P::Shaken}},
       6,
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StrangerGate gate(c.limits);
    for (const Step& step : c.steps) {
      if (step.address) {
        gate.arrive(step.fd, loopback_ip(step.address));
      } else {
        gate.progressed(step.fd, step.progress);
      }
    }
    EXPECT_EQ(gate.to_let_go(loopback_ip(c.newcomer)), c.goes);
  }
}

// One that seems silent is heard before it goes: a member's greeting that
// waits unread moves it on, and the next silent one goes instead; one that
// hearing ends makes the room itself. Each is heard once.
TEST(StrangerGate, TheSilentOneIsHeardBeforeItGoes) {
  using P = StrangerGate::Progress;
  const IpAddress a = loopback_ip(2);
  struct Case {
    const char* what;
    std::function<void(StrangerGate&, int)> hear;
    std::optional<int> goes;
    std::vector<int> heard;
  };
  const Case cases[] = {
      {"the oldest had spoken: the next goes", [](StrangerGate& g, int fd) { if (fd == 10) g.progressed(fd, P::Shaking); }, 11, {10, 11}},
      {"nobody had: the oldest goes", [](StrangerGate&, int) {}, 10, {10}},
      {"hearing ended it: room without letting go", [](StrangerGate& g, int fd) { g.leave(fd); }, std::nullopt, {10}},
      {"every one had spoken: the oldest", [](StrangerGate& g, int fd) { g.progressed(fd, P::Shaken); }, 10, {10, 11, 12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StrangerGate gate({.per_address = 3, .total = 8});
    for (int fd : {10, 11, 12}) gate.arrive(fd, a);
    std::vector<int> heard;
    const auto goes = gate.to_let_go_heard(a, [&](int fd) {
      heard.push_back(fd);
      c.hear(gate, fd);
    });
    EXPECT_EQ(goes, c.goes);
    EXPECT_EQ(heard, c.heard);
  }
  // With room, nobody is heard.
  StrangerGate gate({.per_address = 3, .total = 8});
  gate.arrive(10, a);
  EXPECT_EQ(gate.to_let_go_heard(a, [](int) { ADD_FAILURE() << "heard with room to spare"; }), std::nullopt);
}

}  // namespace
}  // namespace hv::net

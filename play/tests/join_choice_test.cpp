// The room a player's run joins, from its flags.

#include "play/entry/join_choice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hv::play {
namespace {

using Kind = engine::JoinChoice::Kind;

// Runs join_choice over a table of flags and checks both the choice and the exact stderr text. The
// first of two ids wins, --no-join beats an id, and a --game-id with no value counts as not given,
// while a malformed id joins no room instead of the default one.
TEST(JoinChoice, FromTheFlags) {
  const struct {
    std::vector<std::string> flags;
    bool player;
    engine::JoinChoice choice;
    // Compared whole, so an empty string requires that nothing was printed.
    std::string said;
  } cases[] = {
      {{}, true, {Kind::Default, ""}, ""},
      {{}, false, {}, ""},
      {{"--game-id", "space-race"}, false, {}, ""},
      {{"--game-id", "space-race"}, true, {Kind::Id, "space-race"}, ""},
      {{"--game-id", "a", "--game-id", "b"}, true, {Kind::Id, "a"}, ""},
      {{"--game-id", "space-race", "--no-join"}, true, {}, ""},
      {{"--game-id"}, true, {Kind::Default, ""}, ""},
      {{"--game-id", "Space Race\""}, true, {},
       "--game-id \"Space Race\\\"\" is not a game id; not joining a room\n"},
      {{"--game-id", "-x"}, true, {}, "--game-id \"-x\" is not a game id; not joining a room\n"},
  };
  for (const auto& c : cases) {
    ::testing::internal::CaptureStderr();
    const engine::JoinChoice got = join_choice(c.flags, c.player);
    // Reading the text also ends the capture, which must happen before the next case starts its
    // own.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.said);
    EXPECT_EQ(got, c.choice) << (c.flags.empty() ? "" : c.flags[0]) << " " << c.flags.size();
  }
}

}  // namespace
}  // namespace hv::play

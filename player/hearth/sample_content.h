#pragma once
// The built-in people, activity and worlds of the sample Home states:
// constant data, nothing read from the account, the network or a file.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "player/app/launcher_records.h"
#include "player/hearth/home_person.h"

namespace hv::player {

struct SamplePerson {
  std::optional<std::string_view> world;
  std::string_view key;  // handle and image key
  std::string_view name;
  std::string_view status;
  std::uint8_t presence = 2;  // 0 playing, 1 in party, 2 online, 3 away, 4 offline
  bool talking = false;
  std::uint8_t slot_kind = 0;  // 0 a friend, 1 the player's own, 2 an empty slot
};

// The player and nine friends, in their fixed order.
std::span<const SamplePerson> sample_roster();

// The roster record of exactly `key`; the player's own record when none
// matches.
SamplePerson sample_home_state(std::string_view key);

// The seven people of the quiet state and the six of the launch state.
std::vector<SamplePerson> quiet_people();
std::vector<SamplePerson> launch_people();
// The default state's people: 5, 6 or 8 of the roster (me, brindle,
// kestrel, juno, nyx, then mara, then sol and tamsin); other counts give
// the nearest of those not above it, at least 5.
std::vector<SamplePerson> default_people(int count);

// How the widgets read a sample person; none for an empty slot.
std::optional<HomePerson> home_person(const SamplePerson& person);

// The activity cards' rows: "Happening now" and "While you were away".
std::span<const ActivityEntry, 5> happening_now_rows();
std::span<const ActivityEntry, 5> while_away_rows();

struct YourWorldEntry {
  std::string_view world;
  std::string_view subtitle;
};
// The Your worlds strip: four in the default state, two in the launch and
// quiet states, none in the others.
std::span<const YourWorldEntry> your_worlds(StartState state);

// The player's first name in every sample greeting.
std::string_view sample_first_name();
// The sample count of the player's worlds.
int sample_world_count();

}  // namespace hv::player

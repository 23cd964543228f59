/*
 * Holds the fixed people, activity rows and worlds that fill the sample Home states. The people
 * lists are built from one constant roster: records are copied out by key, and some are then
 * changed to offline or written by hand for the state in question. home_person turns such a record
 * into the form the widgets read. Lists of people are returned as fresh vectors, while activity
 * and world rows are spans over constant arrays that last as long as the program.
 */
#include "player/hearth/sample_content.h"

#include <array>

namespace hv::player {

namespace {

// The status text of every roster row, even for people who are online or playing. It does no harm
// there, because presence_text shows a friend's status only when away or offline.
constexpr std::string_view kOffline = "Offline";

// The order carries meaning. The player's own record must stay first, as sample_home_state falls
// back to the front, and default_people takes its 5, 6 or 8 people from the start.
constexpr std::array<SamplePerson, 10> kRoster{{
    {std::nullopt, "me", "You", kOffline, 1, false, 1},
    {std::nullopt, "brindle", "Brindle", kOffline, 1, true, 0},
    {"ember", "kestrel", "Kestrel", kOffline, 0, false, 0},
    {"river", "juno", "Juno", kOffline, 0, false, 0},
    {"hollow", "nyx", "Nyx", kOffline, 0, false, 0},
    {"meadow", "mara", "Mara", kOffline, 0, false, 0},
    {std::nullopt, "sol", "Sol", kOffline, 2, false, 0},
    {std::nullopt, "tamsin", "Tamsin", kOffline, 2, false, 0},
    {std::nullopt, "pip", "Pip", kOffline, 3, false, 0},
    {std::nullopt, "ash", "Ash", kOffline, 4, false, 0},
}};

// A friend of the roster gone offline with a last-seen text.
SamplePerson seen_offline(std::string_view key, std::string_view status) {
  // Works on a copy, so the roster stays as it is. World and talking are cleared too, since
  // activity_pill would still show "Talking" for an offline person whose flag is set.
  SamplePerson p = sample_home_state(key);
  p.world.reset();
  p.presence = 4;
  p.talking = false;
  p.status = status;
  return p;
}

// The size is part of the contract: happening_now_rows returns a span of exactly 5, so an array of
// another size would not compile there.
constexpr std::array<ActivityEntry, 5> kHappeningNow{{
    {"kestrel", "Kestrel and 3 from Emberwake started a siege", "Ember Keep · 4m", "ember"},
    {"mara", "Mara published a world: Mara's Orchard", "Built in Meadow Builders · 20m", "starlit"},
    {"juno", "Juno unlocked River King", "Riverrun achievement · 1h", std::nullopt},
    {"sol", "Sol changed outfit · Gold cap", "Avatar · 2h", std::nullopt},
    {"tamsin", "Tamsin is back online", "Say hi · 3h", std::nullopt},
}};

constexpr std::array<ActivityEntry, 5> kWhileAway{{
    {"brindle", "Brindle played Riverrun for 2h", "Last night", "river"},
    {"mara", "Mara published a world: Mara's Orchard", "Yesterday", "starlit"},
    {"kestrel", "Kestrel reached Keep level 14", "Ember Keep · 2 days ago", std::nullopt},
    {"juno", "Juno accepted your friend request", "3 days ago", std::nullopt},
    {"sol", "Sol joined Halvern Rire", "Last week", std::nullopt},
}};

constexpr std::array<YourWorldEntry, 4> kYourWorldsFull{{
    {"skyreach", "Played 2h ago"},
    {"glass", "19/19 achievements"},
    {"deep", "Floor 17"},
    {"ironvale", "Played yesterday"},
}};

constexpr std::array<YourWorldEntry, 2> kYourWorldsShort{{
    {"skyreach", "Played 2h ago"},
    {"river", "Played yesterday"},
}};

}  // namespace

std::span<const SamplePerson> sample_roster() { return kRoster; }

// The match is exact, case included: "juno" finds Juno, while "Juno" gives the player's record. A
// miss is not reported, so callers that need to know must compare the returned key.
SamplePerson sample_home_state(std::string_view key) {
  for (const SamplePerson& p : kRoster)
    if (p.key == key && p.slot_kind != 2) return p;
  return kRoster.front();
}

std::vector<SamplePerson> quiet_people() {
  std::vector<SamplePerson> people;
  people.reserve(7);
  // Written out rather than taken from the roster, where the player is in a party; in the quiet
  // state the player is just online.
  people.push_back({std::nullopt, "me", "You", "Online", 2, false, 1});
  static constexpr std::pair<std::string_view, std::string_view> kSeen[] = {
      {"brindle", "Seen 20m ago"},   {"kestrel", "Seen 2h ago"},    {"juno", "Seen 5h ago"},
      {"mara", "Seen yesterday"}, {"sol", "Seen yesterday"}, {"tamsin", "Seen 3 days ago"},
  };
  for (const auto& [key, status] : kSeen) people.push_back(seen_offline(key, status));
  return people;
}

std::vector<SamplePerson> launch_people() {
  std::vector<SamplePerson> people;
  people.reserve(6);
  people.push_back(sample_home_state("me"));
  people.push_back(sample_home_state("brindle"));
  // Kestrel by hand, because this state has her playing "skyreach" and the roster has her in
  // "ember".
  people.push_back({"skyreach", "kestrel", "Kestrel", kOffline, 0, false, 0});
  people.push_back(sample_home_state("sol"));
  people.push_back(seen_offline("juno", "Seen 1h ago"));
  people.push_back(seen_offline("mara", "Seen yesterday"));
  return people;
}

std::vector<SamplePerson> default_people(int count) {
  // The roster's first six, then sol and tamsin.
  const int n = count >= 8 ? 8 : count >= 6 ? 6 : 5;
  // Copies the records. n is at most 8 and the roster has 10, so the end stays in range; a count
  // of 7 gives 6 people, 3 gives 5 and 20 gives 8.
  return {kRoster.begin(), kRoster.begin() + n};
}

std::optional<HomePerson> home_person(const SamplePerson& person) {
  if (person.slot_kind == 2) return std::nullopt;
  // The presence number is cast directly, so the numbering of SamplePerson and the values of
  // PresenceKind must stay the same. Anything above 3 becomes 4, offline, so a stray 9 can't
  // produce a value outside that range.
  return HomePerson{.world = person.world,
                    .avatar = person.key,
                    .name = person.name,
                    .status = person.status,
                    .presence = static_cast<PresenceKind>(person.presence < 4 ? person.presence : 4),
                    .talking = person.talking,
                    .is_me = person.slot_kind == 1};
}

std::span<const ActivityEntry, 5> happening_now_rows() { return kHappeningNow; }
std::span<const ActivityEntry, 5> while_away_rows() { return kWhileAway; }

// States not named here get an empty span, so callers must cope with having no rows.
std::span<const YourWorldEntry> your_worlds(StartState state) {
  switch (state) {
    case StartState::Default:
      return kYourWorldsFull;
    case StartState::Launch:
    case StartState::Quiet:
      return kYourWorldsShort;
    default:
      return {};
  }
}

std::string_view sample_first_name() { return "Wren"; }

int sample_world_count() { return 5; }


}  // namespace hv::player

// The sample Home's built-in content and the parts of its widgets that are
// worked out before anything is painted: the people and their lists, the
// world catalogue, where a world card puts its parts, how the card rows
// share their width, the glow's mesh, and what a person tile shows.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "player/hearth/hearth_images.h"
#include "player/hearth/home/world_card.h"
#include "player/hearth/home/world_rows.h"
#include "player/hearth/glow.h"
#include "player/hearth/home_cards.h"
#include "player/hearth/person_tile.h"
#include "player/hearth/sample_content.h"
#include "player/hearth/world_catalogue.h"

namespace hv::player {
namespace {

struct Row {
  const char* key;
  const char* name;
  const char* world;  // nullptr: none
  int presence;
  bool talking;
  int slot;
  const char* status;
};

void expect_people(const std::vector<SamplePerson>& got, std::span<const Row> want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(want[i].key);
    const SamplePerson& p = got[i];
    EXPECT_EQ(p.key, want[i].key);
    EXPECT_EQ(p.name, want[i].name);
    if (want[i].world) {
      EXPECT_EQ(p.world, std::optional<std::string_view>(want[i].world));
    } else {
      EXPECT_FALSE(p.world.has_value());
    }
    EXPECT_EQ(p.presence, want[i].presence);
    EXPECT_EQ(p.talking, want[i].talking);
    EXPECT_EQ(p.slot_kind, want[i].slot);
    EXPECT_EQ(p.status, want[i].status);
  }
}

TEST(SampleContent, TheRosterAndItsLists) {
  const Row roster[] = {
      {"me", "You", nullptr, 1, false, 1, "Offline"},        {"brindle", "Brindle", nullptr, 1, true, 0, "Offline"},
      {"kestrel", "Kestrel", "ember", 0, false, 0, "Offline"}, {"juno", "Juno", "river", 0, false, 0, "Offline"},
      {"nyx", "Nyx", "hollow", 0, false, 0, "Offline"},       {"mara", "Mara", "meadow", 0, false, 0, "Offline"},
      {"sol", "Sol", nullptr, 2, false, 0, "Offline"},        {"tamsin", "Tamsin", nullptr, 2, false, 0, "Offline"},
      {"pip", "Pip", nullptr, 3, false, 0, "Offline"},        {"ash", "Ash", nullptr, 4, false, 0, "Offline"},
  };
  {
    SCOPED_TRACE("roster");
    expect_people({sample_roster().begin(), sample_roster().end()}, roster);
  }
  const Row quiet[] = {
      {"me", "You", nullptr, 2, false, 1, "Online"},
      {"brindle", "Brindle", nullptr, 4, false, 0, "Seen 20m ago"},
      {"kestrel", "Kestrel", nullptr, 4, false, 0, "Seen 2h ago"},
      {"juno", "Juno", nullptr, 4, false, 0, "Seen 5h ago"},
      {"mara", "Mara", nullptr, 4, false, 0, "Seen yesterday"},
      {"sol", "Sol", nullptr, 4, false, 0, "Seen yesterday"},
      {"tamsin", "Tamsin", nullptr, 4, false, 0, "Seen 3 days ago"},
  };
  {
    SCOPED_TRACE("quiet");
    expect_people(quiet_people(), quiet);
  }
  const Row launch[] = {
      {"me", "You", nullptr, 1, false, 1, "Offline"},
      {"brindle", "Brindle", nullptr, 1, true, 0, "Offline"},
      {"kestrel", "Kestrel", "skyreach", 0, false, 0, "Offline"},
      {"sol", "Sol", nullptr, 2, false, 0, "Offline"},
      {"juno", "Juno", nullptr, 4, false, 0, "Seen 1h ago"},
      {"mara", "Mara", nullptr, 4, false, 0, "Seen yesterday"},
  };
  {
    SCOPED_TRACE("launch");
    expect_people(launch_people(), launch);
  }
  // The default state's lists are the roster's records of their keys.
  struct Count {
    int asked;
    std::vector<std::string_view> keys;
  } counts[] = {{5, {"me", "brindle", "kestrel", "juno", "nyx"}},
                {6, {"me", "brindle", "kestrel", "juno", "nyx", "mara"}},
                {8, {"me", "brindle", "kestrel", "juno", "nyx", "mara", "sol", "tamsin"}}};
  for (const Count& c : counts) {
    SCOPED_TRACE(c.asked);
    const auto people = default_people(c.asked);
    ASSERT_EQ(people.size(), c.keys.size());
    for (std::size_t i = 0; i < people.size(); ++i) {
      EXPECT_EQ(people[i].key, c.keys[i]);
      EXPECT_EQ(people[i].world, sample_home_state(c.keys[i]).world);
      EXPECT_EQ(people[i].presence, sample_home_state(c.keys[i]).presence);
    }
  }
}

TEST(SampleContent, LookupIsExactAndFallsBackToThePlayer) {
  struct Case {
    const char* asked;
    const char* key;
    int presence;
    const char* status;
  } cases[] = {
      {"brindle", "brindle", 1, "Offline"}, {"Brindle", "me", 1, "Offline"}, {"", "me", 1, "Offline"},
      {"brindle ", "me", 1, "Offline"},     {"ash", "ash", 4, "Offline"},    {"pip", "pip", 3, "Offline"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    const SamplePerson p = sample_home_state(c.asked);
    EXPECT_EQ(p.key, c.key);
    EXPECT_EQ(p.presence, c.presence);
    EXPECT_EQ(p.status, c.status);
  }
  EXPECT_EQ(sample_home_state("nobody").name, "You");
  EXPECT_EQ(sample_home_state("nobody").slot_kind, 1);
}

TEST(SampleContent, TheWidgetsPersonRecord) {
  const auto me = home_person(sample_home_state("me"));
  ASSERT_TRUE(me);
  EXPECT_TRUE(me->is_me);
  EXPECT_EQ(me->avatar, "me");
  EXPECT_EQ(me->presence, PresenceKind::InParty);
  // The own record is the host, though its status text says offline.
  EXPECT_EQ(presence_text(*me), "Host");
  const auto kestrel = home_person(sample_home_state("kestrel"));
  ASSERT_TRUE(kestrel);
  EXPECT_FALSE(kestrel->is_me);
  EXPECT_EQ(kestrel->world, std::optional<std::string_view>("ember"));
  SamplePerson empty = sample_home_state("sol");
  empty.slot_kind = 2;
  EXPECT_FALSE(home_person(empty).has_value());
}

TEST(SampleContent, ActivityRowsWorldsAndFixedValues) {
  struct Want {
    const char* avatar;
    const char* text;
    const char* detail;
    const char* world;
  };
  const Want now[] = {
      {"kestrel", "Kestrel and 3 from Emberwake started a siege", "Ember Keep · 4m", "ember"},
      {"mara", "Mara published a world: Mara's Orchard", "Built in Meadow Builders · 20m", "starlit"},
      {"juno", "Juno unlocked River King", "Riverrun achievement · 1h", nullptr},
      {"sol", "Sol changed outfit · Gold cap", "Avatar · 2h", nullptr},
      {"tamsin", "Tamsin is back online", "Say hi · 3h", nullptr},
  };
  const Want away[] = {
      {"brindle", "Brindle played Riverrun for 2h", "Last night", "river"},
      {"mara", "Mara published a world: Mara's Orchard", "Yesterday", "starlit"},
      {"kestrel", "Kestrel reached Keep level 14", "Ember Keep · 2 days ago", nullptr},
      {"juno", "Juno accepted your friend request", "3 days ago", nullptr},
      {"sol", "Sol joined Halvern Rire", "Last week", nullptr},
  };
  auto check = [](std::span<const ActivityEntry, 5> got, std::span<const Want, 5> want) {
    for (std::size_t i = 0; i < 5; ++i) {
      SCOPED_TRACE(want[i].text);
      EXPECT_EQ(got[i].avatar, want[i].avatar);
      EXPECT_EQ(got[i].text, want[i].text);
      EXPECT_EQ(got[i].detail, want[i].detail);
      if (want[i].world) {
        EXPECT_EQ(got[i].world, std::optional<std::string_view>(want[i].world));
      } else {
        EXPECT_FALSE(got[i].world.has_value());
      }
    }
  };
  check(happening_now_rows(), std::span<const Want, 5>(now));
  check(while_away_rows(), std::span<const Want, 5>(away));

  struct Worlds {
    StartState state;
    std::vector<std::pair<std::string_view, std::string_view>> entries;
  } worlds[] = {
      {StartState::Default,
       {{"skyreach", "Played 2h ago"}, {"glass", "19/19 achievements"}, {"deep", "Floor 17"},
        {"ironvale", "Played yesterday"}}},
      {StartState::Launch, {{"skyreach", "Played 2h ago"}, {"river", "Played yesterday"}}},
      {StartState::Quiet, {{"skyreach", "Played 2h ago"}, {"river", "Played yesterday"}}},
      {StartState::New, {}},
      {StartState::Offline, {}},
  };
  for (const Worlds& w : worlds) {
    SCOPED_TRACE(static_cast<int>(w.state));
    const auto got = your_worlds(w.state);
    ASSERT_EQ(got.size(), w.entries.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].world, w.entries[i].first);
      EXPECT_EQ(got[i].subtitle, w.entries[i].second);
    }
  }
  EXPECT_EQ(sample_world_count(), 5);
  EXPECT_FALSE(sample_first_name().empty());
}

TEST(WorldCatalogue, TwelveWorldsAndTheirRatings) {
  struct Want {
    const char* id;
    const char* title;
    const char* players;
    const char* studio;
    const char* notes;
    int rating;
    bool mature;
  } want[] = {
      {"skyreach", "Skyreach", "48.2K", "Driftwood Collective", "", 0, false},
      {"ironvale", "Ironvale Rally", "12.9K", "Torque & Co", "", 0, false},
      {"hollow", "Hollow Pines", "8.1K", "Lantern Unit", "Horror · Blood · Strong language", 3, true},
      {"tide", "Tidebreak", "21.7K", "Saltworks", "Mild violence", 1, false},
      {"ember", "Ember Keep", "33.5K", "Emberwake Studio", "Violence · Blood", 2, false},
      {"glass", "Glasswing", "3.2K", "Mossgate", "", 0, false},
      {"last", "Last Light", "27.4K", "Ninth Hour", "Blood & gore · Strong language", 3, true},
      {"meadow", "Meadow Builders", "15.6K", "Little Crane", "", 0, false},
      {"river", "Riverrun", "9.8K", "Paddle Party", "", 0, false},
      {"arena", "Obsidian Arena", "18.3K", "Hammerfall", "Cartoon violence", 1, false},
      {"starlit", "Starlit Farm", "6.4K", "Firefly Field", "", 0, false},
      {"deep", "Deep Hollow", "11.1K", "Crystal Forge", "Fantasy violence", 1, false},
  };
  ASSERT_EQ(world_catalogue().size(), std::size(want));
  for (std::size_t i = 0; i < std::size(want); ++i) {
    const WorldInfo& w = world_catalogue()[i];
    SCOPED_TRACE(want[i].id);
    EXPECT_EQ(w.id, want[i].id);
    EXPECT_EQ(w.title, want[i].title);
    EXPECT_EQ(w.players, want[i].players);
    EXPECT_EQ(w.studio, want[i].studio);
    EXPECT_EQ(w.notes, want[i].notes);
    EXPECT_EQ(w.rating, want[i].rating);
    EXPECT_EQ(w.mature, want[i].mature);
    EXPECT_EQ(w.art, "world/" + std::string(w.id));
    EXPECT_EQ(w.thumb, "thumb/" + std::string(w.id));
    // Every world's art is one of the built-in pictures.
    EXPECT_FALSE(builtin_image(w.art).empty());
    EXPECT_FALSE(builtin_image(w.thumb).empty());
    EXPECT_EQ(&world_info(w.id), &w);
  }
  for (const char* unknown : {"", "Skyreach", "nowhere", "hollow "}) EXPECT_EQ(world_info(unknown).id, "skyreach");
  const char* labels[] = {"All ages", "12+", "16+", "18+"};
  for (int r = 0; r < 4; ++r) EXPECT_EQ(rating_label(static_cast<std::uint8_t>(r)), labels[r]);
}

WorldCardSpec card_of(std::string_view world) {
  WorldCardSpec s;
  s.world = world;
  s.width = 300;
  s.height = 400;
  s.button = "Play";
  return s;
}

TEST(WorldCards, PlayersChip) {
  struct Case {
    const char* world;
    bool live, dimmed;
    std::optional<std::string> text;
    bool new_this_week;
  } cases[] = {
      {"skyreach", false, false, "48.2K playing", false},
      {"tide", false, false, "21.7K playing", false},
      {"river", true, false, "48 playing", false},
      {"glass", true, false, "26 playing", false},
      {"skyreach", true, false, "312 playing", false},
      {"meadow", true, false, "New this week", true},
      {"hollow", true, false, "New this week", true},
      {"tide", true, false, std::nullopt, false},
      {"skyreach", false, true, std::nullopt, false},
      {"meadow", true, true, std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.world) + (c.live ? " live" : "") + (c.dimmed ? " dimmed" : ""));
    WorldCardSpec s = card_of(c.world);
    s.live_counts = c.live;
    s.dimmed = c.dimmed;
    const auto chip = players_chip(s);
    ASSERT_EQ(chip.has_value(), c.text.has_value());
    if (!chip) continue;
    EXPECT_EQ(chip->text, *c.text);
    EXPECT_EQ(chip->new_this_week, c.new_this_week);
  }
  EXPECT_EQ(std::string("48.2K playing").size(), 13u);
  EXPECT_FLOAT_EQ(players_chip_width("48.2K playing"), 111.2f);
}

TEST(WorldCards, WhereThePartsGo) {
  const ui::Rect rect{{100, 50}, {400, 450}};  // 300 × 400
  struct Case {
    const char* name;
    bool subtitle, creator, featured, description, compact;
    float title_y, heads_top, chips_top, radius;
  } cases[] = {
      {"plain", false, false, false, false, false, 450 - 48, 450 - 48 - 44, 64, 8},
      {"lines", true, false, false, false, false, 450 - 62, 450 - 62 - 44, 64, 8},
      {"creator line", false, true, false, false, true, 450 - 62, 450 - 62 - 44, 106, 6},
      {"paragraph", false, false, true, true, false, 450 - 78, 450 - 78 - 44, 64, 8},
      {"paragraph and lines", true, true, true, true, false, 450 - 96, 450 - 96 - 44, 64, 8},
      // A description on a card that is not featured is no paragraph.
      {"unfeatured description", true, false, false, true, false, 450 - 62, 450 - 62 - 44, 64, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorldCardSpec s = card_of("skyreach");
    if (c.subtitle) s.subtitle = "Kestrel is here";
    s.show_creator = c.creator;
    s.featured = c.featured;
    if (c.description) s.description = "Glide between floating islands.";
    s.compact = c.compact;
    const WorldCardLayout l = world_card_layout(s, rect, 60);
    EXPECT_FLOAT_EQ(l.title_y, c.title_y);
    EXPECT_FLOAT_EQ(l.heads_top, c.heads_top);
    // The heads' row ends above the title's line.
    EXPECT_LT(l.heads_top + 36, l.title_y);
    EXPECT_FLOAT_EQ(l.chips_top, c.chips_top);
    EXPECT_FLOAT_EQ(l.radius, c.radius);
    EXPECT_EQ(l.description.has_value(), c.featured && c.description);
    EXPECT_FLOAT_EQ(l.button.min.x, 400 - 16 - 60);
    EXPECT_FLOAT_EQ(l.button.min.y, 450 - 48);
    EXPECT_FLOAT_EQ(l.button.max.x, 400 - 16);
    EXPECT_FLOAT_EQ(l.button.max.y, 450 - 16);
  }
  // The description keeps out of the top of the card and needs 20 points.
  WorldCardSpec s = card_of("skyreach");
  s.featured = true;
  s.description = "Glide between floating islands.";
  s.subtitle = "Kestrel is here";
  for (float h : {400.0f, 200.0f, 160.0f}) {
    SCOPED_TRACE(h);
    const ui::Rect r{{0, 0}, {300, h}};
    const WorldCardLayout l = world_card_layout(s, r, 60);
    const float top = std::max(l.title_y - 52, 0.45f * h);
    EXPECT_EQ(l.description.has_value(), (l.title_y - 14) - top > 20);
    if (l.description) {
      EXPECT_FLOAT_EQ(l.description->min.y, top);
    }
  }
  EXPECT_TRUE(world_card_layout(s, {{0, 0}, {300, 400}}, 60).description.has_value());
  EXPECT_FALSE(world_card_layout(s, {{0, 0}, {300, 160}}, 60).description.has_value());
  // Four heads take 120 points; the more box starts 112 after the first.
  EXPECT_FLOAT_EQ(head_left(100, 3) + 36 - head_left(100, 0), 120);
  EXPECT_FLOAT_EQ(head_left(100, 4) - head_left(100, 0), 112);
}

TEST(WorldCards, TheButtonByWorldAndLabel) {
  struct Case {
    const char* world;
    const char* label;
    bool featured, dimmed;
    bool enabled;
    ButtonVariant variant;
    char32_t icon;
  } cases[] = {
      {"skyreach", "Play", false, false, true, ButtonVariant::Glass, 0},
      {"skyreach", "Play", true, false, true, ButtonVariant::Bright, 0xE037},
      {"skyreach", "Needs connection", true, true, false, ButtonVariant::Glass, 0},
      {"skyreach", "Offline", false, false, false, ButtonVariant::Glass, 0},
      {"skyreach", "Needs connection", false, false, false, ButtonVariant::Glass, 0},
      {"skyreach", "offline", false, false, true, ButtonVariant::Glass, 0},
      {"skyreach", "Join", false, true, false, ButtonVariant::Glass, 0},
      {"hollow", "Join", false, false, true, ButtonVariant::Glass, 0xE8F4},
      {"last", "Play", true, false, true, ButtonVariant::Glass, 0xE037},
      {"last", "Play", true, true, false, ButtonVariant::Glass, 0xE8F4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.world) + " " + c.label);
    WorldCardSpec s = card_of(c.world);
    s.button = c.label;
    s.featured = c.featured;
    s.dimmed = c.dimmed;
    const WorldCardLayout l = world_card_layout(s, {{0, 0}, {300, 400}}, 80);
    EXPECT_EQ(l.button_enabled, c.enabled);
    EXPECT_EQ(l.button_variant, c.variant);
    EXPECT_EQ(l.button_icon, c.icon);
  }
}

TEST(WorldCards, StaffPickPlace) {
  struct Case {
    bool featured, staff_pick, live, dimmed;
    float left;
  } cases[] = {
      {false, true, false, false, 132},
      // Featured: 8 points after the players chip, or at the start without one.
      {true, false, false, false, 14 + 111.2f + 8},
      {true, false, true, false, 14 + players_chip_width("312 playing") + 8},
      {true, false, false, true, 14},
  };
  for (const Case& c : cases) {
    WorldCardSpec s = card_of("skyreach");
    s.featured = c.featured;
    s.staff_pick = c.staff_pick;
    s.live_counts = c.live;
    s.dimmed = c.dimmed;
    EXPECT_FLOAT_EQ(world_card_layout(s, {{0, 0}, {300, 400}}, 60).staff_pick_left, c.left);
  }
}

TEST(WorldRows, FeaturedBlockAndFriendsRow) {
  struct Featured {
    float available, height;
    FeaturedLayout want;
  } featured[] = {
      {200, 200, {160, 200, 120, 54, 94}},
      {1000, 400, {480, 400, 508, 248, 194}},
      {1000, 100, {480, 172, 508, 248, 80}},
  };
  for (const Featured& f : featured) {
    SCOPED_TRACE(f.available);
    const FeaturedLayout l = featured_layout(f.available, f.height);
    EXPECT_FLOAT_EQ(l.big_width, f.want.big_width);
    EXPECT_FLOAT_EQ(l.big_height, f.want.big_height);
    EXPECT_FLOAT_EQ(l.column_width, f.want.column_width);
    EXPECT_FLOAT_EQ(l.small_width, f.want.small_width);
    EXPECT_FLOAT_EQ(l.small_height, f.want.small_height);
  }
  struct Friends {
    float available;
    bool narrow;
    std::vector<float> widths;
  } friends[] = {
      {1456, false, {560, 330, 240, 290}},
      {3000, false, {560, 330, 240, 290}},
      {746, false, {280, 165, 120, 145}},
      {200, false, {80, 80, 80, 80}},
      {612, true, {350, 250}},
      {100, true, {80, 80}},
  };
  for (const Friends& f : friends) {
    SCOPED_TRACE(f.available);
    const std::vector<float> w = friends_row_widths(f.available, f.narrow);
    ASSERT_EQ(w.size(), f.widths.size());
    for (std::size_t i = 0; i < w.size(); ++i) EXPECT_NEAR(w[i], f.widths[i], 1e-3);
  }
  const auto wide = friends_world_samples(false);
  ASSERT_EQ(wide.size(), 4u);
  EXPECT_EQ(wide[0].subtitle, "Kestrel + 3 from your guild, Emberwake");
  EXPECT_EQ(wide[0].more, "+3");
  EXPECT_EQ(wide[2].world, "hollow");
  EXPECT_TRUE(wide[3].compact);
  const auto narrow = friends_world_samples(true);
  ASSERT_EQ(narrow.size(), 2u);
  EXPECT_EQ(narrow[0].button, "Join");
  EXPECT_EQ(narrow[1].subtitle, "Juno is racing");
}

TEST(Glow, OneFanOfThirtySixTriangles) {
  const auto mesh = glow_mesh(100, 50, 40, 20, {200, 100, 50, 128});
  ASSERT_TRUE(mesh);
  EXPECT_EQ(mesh->vertices.size(), 38u);
  EXPECT_EQ(mesh->indices.size(), 36u * 3);
  // The centre premultiplied, the rim transparent on the ellipse, the first
  // and last rim vertices one place.
  EXPECT_EQ(mesh->vertices[0].colour, ui::premultiplied_col32({100, 50, 25, 128}));
  EXPECT_FLOAT_EQ(mesh->vertices[0].pos.x, 100);
  for (int i = 0; i <= 36; ++i) {
    const GlowMesh::Vertex& v = mesh->vertices[i + 1];
    EXPECT_EQ(v.colour >> IM_COL32_A_SHIFT, 0u);
    EXPECT_EQ(v.colour & ~IM_COL32_A_MASK, mesh->vertices[0].colour & ~IM_COL32_A_MASK);
    const float dx = (v.pos.x - 100) / 40, dy = (v.pos.y - 50) / 20;
    EXPECT_NEAR(dx * dx + dy * dy, 1, 1e-4);
  }
  EXPECT_NEAR(mesh->vertices[1].pos.x, mesh->vertices[37].pos.x, 1e-3);
  EXPECT_NEAR(mesh->vertices[1].pos.y, mesh->vertices[37].pos.y, 1e-3);
  for (int j = 2; j <= 37; ++j) {
    EXPECT_EQ(mesh->indices[(j - 2) * 3], 0);
    EXPECT_EQ(mesh->indices[(j - 2) * 3 + 1], j - 1);
    EXPECT_EQ(mesh->indices[(j - 2) * 3 + 2], j);
  }
  struct Small {
    float rx, ry;
    bool drawn;
  } radii[] = {{0.5f, 20, false}, {20, 0.99f, false}, {0, 0, false}, {1, 1, true}};
  for (const Small& s : radii) EXPECT_EQ(glow_mesh(0, 0, s.rx, s.ry, {255, 255, 255, 255}).has_value(), s.drawn);
  // A transparent colour still gives the mesh, invisibly.
  const auto clear = glow_mesh(0, 0, 10, 10, {255, 255, 255, 0});
  ASSERT_TRUE(clear);
  EXPECT_EQ(clear->vertices[0].colour >> IM_COL32_A_SHIFT, 0u);
}

TEST(PersonTiles, ActionPresenceDimmingAndPill) {
  struct Action {
    PresenceKind presence;
    bool own;
    const char* label;
    ButtonVariant variant;
    char32_t icon;
  } actions[] = {
      {PresenceKind::Playing, false, "Join", ButtonVariant::Positive, 0},
      {PresenceKind::InParty, false, "Chat", ButtonVariant::Secondary, 0xE0C9},
      {PresenceKind::Online, false, "Invite", ButtonVariant::Secondary, 0xEA4D},
      {PresenceKind::Away, false, "Ping", ButtonVariant::Secondary, 0xE7F5},
      {PresenceKind::Offline, false, "Ping", ButtonVariant::Secondary, 0xE7F5},
      {PresenceKind::Playing, true, "Edit", ButtonVariant::Secondary, 0xF19E},
      {PresenceKind::Offline, true, "Edit", ButtonVariant::Secondary, 0xF19E},
  };
  for (const Action& a : actions) {
    const TileAction got = tile_action(a.presence, a.own);
    EXPECT_EQ(got.label, a.label);
    EXPECT_EQ(got.variant, a.variant);
    EXPECT_EQ(got.icon, a.icon);
  }

  struct Presence {
    PresenceKind presence;
    bool me;
    const char* text;
    bool dimmed;
  } presences[] = {
      {PresenceKind::InParty, true, "Host", false},     {PresenceKind::Offline, true, "Offline", false},
      {PresenceKind::Online, true, "Online", false},     {PresenceKind::Playing, true, "Online", false},
      {PresenceKind::Playing, false, "Playing", false},  {PresenceKind::InParty, false, "In party", false},
      {PresenceKind::Online, false, "Online", false},    {PresenceKind::Away, false, "Seen 5h ago", true},
      {PresenceKind::Offline, false, "Seen 5h ago", true},
  };
  for (const Presence& c : presences) {
    const HomePerson person{.avatar = "juno", .name = "Juno", .status = "Seen 5h ago", .presence = c.presence,
                            .is_me = c.me};
    SCOPED_TRACE(c.text);
    EXPECT_EQ(presence_text(person), c.text);
    EXPECT_EQ(tile_dimmed(person, {.width = 180}), c.dimmed);
    // The layout's flag dims every tile, the own one too.
    EXPECT_TRUE(tile_dimmed(person, {.width = 180, .dimmed = true}));
  }

  struct Pill {
    const char* name;
    HomePerson person;
    std::optional<std::string_view> text, thumbnail, age;
    bool talking;
  } pills[] = {
      {"playing", {.world = "ember", .presence = PresenceKind::Playing}, "Ember Keep", "thumb/ember", std::nullopt,
       false},
      {"mature", {.world = "hollow", .presence = PresenceKind::Playing}, "Hollow Pines", std::nullopt, "18+", false},
      {"no world", {.presence = PresenceKind::Playing}, std::nullopt, std::nullopt, std::nullopt, false},
      {"no world, talking", {.presence = PresenceKind::Playing, .talking = true}, "Talking", std::nullopt,
       std::nullopt, true},
      {"party, talking", {.world = "ember", .presence = PresenceKind::InParty, .talking = true}, "Talking",
       std::nullopt, std::nullopt, true},
      {"online", {.presence = PresenceKind::Online}, std::nullopt, std::nullopt, std::nullopt, false},
  };
  for (const Pill& c : pills) {
    SCOPED_TRACE(c.name);
    const auto pill = activity_pill(c.person);
    ASSERT_EQ(pill.has_value(), c.text.has_value());
    if (!pill) continue;
    EXPECT_EQ(pill->text, *c.text);
    EXPECT_EQ(pill->thumbnail, c.thumbnail);
    EXPECT_EQ(pill->age_label, c.age);
    EXPECT_EQ(pill->talking, c.talking);
    // The text ends 8 points inside the pill's right end, as it starts 8
    // in from the left past the picture, glyph or label.
    EXPECT_FLOAT_EQ(pill_width(*pill, 50) - (pill_text_offset(*pill) + 50), 8);
  }
  const ActivityPill talking{.text = "Talking", .talking = true};
  EXPECT_FLOAT_EQ(pill_width(talking, 50), 8 + 18 + 50 + 8);
  const ActivityPill world{.text = "Ember Keep", .thumbnail = "thumb/ember"};
  EXPECT_FLOAT_EQ(pill_width(world, 50), 8 + 28 + 50 + 8);
  for (auto [width, column] : {std::pair{180.0f, 74.0f}, {146.0f, 40.0f}, {100.0f, 40.0f}, {300.0f, 194.0f}})
    EXPECT_FLOAT_EQ(compact_column_width(width), column);
}

TEST(HomeCards, PromoTitle) {
  EXPECT_EQ(promo_title(0), "Make your own");
  EXPECT_EQ(promo_title(5), "Make world #6");
  EXPECT_EQ(promo_title(1), "Make world #2");
}

}  // namespace
}  // namespace hv::player

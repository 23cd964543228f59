#pragma once
// The people the Home widgets draw, as the page hands them over, and the
// rows of its activity cards.

#include <cstdint>
#include <optional>
#include <string_view>

namespace hv::player {

enum class PresenceKind : std::uint8_t { Playing = 0, InParty = 1, Online = 2, Away = 3, Offline = 4 };

// Away and Offline: such a friend's tile is dimmed.
bool is_not_online(PresenceKind presence);

// The texts are the page's built-in content, which outlives every frame.
struct HomePerson {
  std::optional<std::string_view> world;  // a catalogue world id
  std::string_view avatar;                 // "av/…" and "hd/…" image keys
  std::string_view name;
  std::string_view status;  // shown for friends away or offline
  PresenceKind presence = PresenceKind::Online;
  bool talking = false;
  bool is_me = false;
};

struct PersonTileLayout {
  float width = 0;
  float figure_height = 0;
  bool tall = false;    // an 88-point stacked footer instead of a 54-point row
  bool dimmed = false;  // dimmed whatever the presence
};

struct ActivityEntry {
  std::string_view avatar;
  std::string_view text;
  std::string_view detail;
  std::optional<std::string_view> world;  // its thumbnail ends the row
};

}  // namespace hv::player

#pragma once
// The sample Home's arithmetic, apart from any drawing: which hangout card
// a layout and start state show and with what arguments, the wide layout's
// two columns and the heights that follow the page's height, and which
// party panel each layout shows and whether its button answers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "player/app/launcher_records.h"

namespace hv::player {

// clamp(x, a, b) = min(max(x, a), b), whatever the order of a and b.
float clamp_between(float x, float a, float b);

// One status chip of the hangout card: 0 playing, 1 party, 2 online, 3 and
// 4 neutral. An empty text is skipped.
struct StatChip {
  std::uint8_t kind = 0;
  std::string text;
};

// Which prepared people list a hangout card shows.
enum class PeopleSet : std::uint8_t { Roster, Launch, Quiet };

// The hangout card's arguments for one layout and state.
struct HangoutArgs {
  std::string row;  // "N1" … "W3", for reading
  std::string title;
  std::vector<StatChip> chips;
  PeopleSet people = PeopleSet::Roster;
  std::size_t max_people = 0;  // the first this many of the list
  float card_height = 0;
  bool muted_backdrop = false;
  float image_height = 0;
  float tile_width = 0;
  std::uint8_t header_kind = 0;  // 0 link and add, 1 add icon, 2 invite to play, 3 none
};

// The card of the layout's Default, Launch or Quiet state; none for the
// others. `page_height` decides the wide card's height.
std::optional<HangoutArgs> hangout_args(LayoutClass layout, StartState state, float page_height);

// The wide layout's columns for a page `width` wide.
struct WideColumns {
  float side = 0, main = 0;
};
WideColumns wide_columns(float width);

// The wide main column's first card and the block under its heading, by
// the page's height.
struct WideHeights {
  float first = 0;   // the hangout, welcome or greeting card
  float second = 0;  // the world row or promo under the heading
};
WideHeights wide_heights(StartState state, float page_height);

// The party panel a layout shows for a state: its state byte and whether
// a click on its button shows "Play together is not connected yet.".
struct PartyChoice {
  std::uint8_t state = 0;
  bool answers = false;
};
std::optional<PartyChoice> party_choice(LayoutClass layout, StartState state);

// "{count}" of the headings' texts replaced by the sample world count.
std::string with_world_count(std::string_view text);

}  // namespace hv::player

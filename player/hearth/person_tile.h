#pragma once
// The people of the hangout and the party: person tiles with their action
// button and presence line, party slots, chat preview lines and the row of
// play buttons.

#include <optional>
#include <string_view>

#include "player/hearth/home_person.h"
#include "player/hearth/themed_button.h"
#include "ui/kit/response.h"

struct ImDrawList;

namespace hv::player {

// The label, look and glyph of a tile's button: "Edit" on the own tile,
// else by presence "Join", "Chat", "Invite", "Ping", "Ping".
struct TileAction {
  std::string_view label;
  ButtonVariant variant = ButtonVariant::Secondary;
  char32_t icon = 0;  // 0: none
};
TileAction tile_action(PresenceKind presence, bool own);

// The tile's button, 28 high, `width` wide or its natural width when 0 or
// less. What a click does is the caller's.
ui::Response tile_action_button(bool dark, PresenceKind presence, bool own, float width);

// The presence line's text: for the own record "Host" in a party,
// "Offline" when offline, else "Online"; for others "Playing", "In party",
// "Online", or their own status when away or offline.
std::string_view presence_text(const HomePerson& person);

// The dot and the text of the presence, in a row.
void presence_line(bool dark, const HomePerson& person);
// presence_line in a row as high as a standard control.
void presence_row(bool dark, const HomePerson& person);

// Whether the tile is drawn dimmed: always with the layout's flag, never
// for the own record, else for friends away or offline.
bool tile_dimmed(const HomePerson& person, const PersonTileLayout& layout);

// The pill over a tile's top edge: the world's title with its thumbnail
// (or its age label when it is mature), or "Talking" with a glyph.
struct ActivityPill {
  std::string_view text;
  std::optional<std::string_view> thumbnail;  // image key
  std::optional<std::string_view> age_label;
  bool talking = false;
};
std::optional<ActivityPill> activity_pill(const HomePerson& person);
// Where the pill's text starts, from its left edge, and the pill's width
// for a text `text_width` wide: 8 points inside each end.
float pill_text_offset(const ActivityPill& pill);
float pill_width(const ActivityPill& pill, float text_width);

// The compact footer's text column: max(width − 28 − 78, 40).
float compact_column_width(float tile_width);

// One tile at the cursor, `width` by figure + 10 + footer; returns its
// button's response.
ui::Response person_tile(bool dark, const HomePerson& person, const PersonTileLayout& layout);

// One party slot as a column at the cursor: the head in a `side` × `side`
// box (an outlined add box when `member` is none), a ring while speaking,
// the name and an optional second line.
void party_slot(bool dark, const HomePerson* member, std::string_view name, std::string_view second_line,
                bool speaking, float side = 66);

// How many of a party row's slots fit `available` and at which side: all
// `count` at up to 66 points, or as many as keep 56 and more (two at least).
struct SlotFit {
  int count = 0;
  float side = 66;
};
SlotFit party_slot_fit(float available, int count);

// One chat preview line at (x, y): the head in 24 × 24, then name, two
// spaces and the text, wrapped to end at x + width. It allocates nothing;
// the height it takes (without a painter it only measures).
float chat_line(ImDrawList* painter, bool dark, std::string_view avatar, std::string_view name, std::string_view text,
                float x, float y, float width);

// The main button's fixed width: the available width less the room the
// other buttons take, at least 80.
float play_together_width(float available, bool show_pick);

// "Play together", "Pick" when asked, and the microphone, in a row; the
// main button's response goes to `main`. Where the row leaves the main
// button too little for its label, it takes a row of its own across the
// width and the others follow under it.
void play_together_buttons(bool dark, bool show_pick, bool ready, ui::Response& main);
// The buttons in a row across the available width; returns the main one's
// response.
ui::Response play_together_row(bool dark, bool show_pick, bool ready);

}  // namespace hv::player

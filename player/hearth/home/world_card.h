#pragma once
// A world's picture card: the art filling it, chips along the top, the
// mature veil, the title and its lines, friends' heads and one button.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "player/hearth/themed_button.h"
#include "ui/kit/response.h"

namespace hv::player {

struct WorldCardSpec {
  std::optional<std::string> more;  // the box after the heads ("+3")
  std::string world;                // catalogue id
  std::vector<std::string> heads;   // person keys
  std::string subtitle;
  std::string button;
  std::string description;  // shown on featured cards
  float width = 0, height = 0;
  float title_size = 20;
  bool compact = false;      // radius 6, chips 56 below the top
  bool live_counts = false;  // the players chip from the fixed live counts
  bool staff_pick = false;
  bool featured = false;
  bool dimmed = false;  // the offline look
  bool show_creator = false;
};

// The players chip's text, "New this week" for worlds new this week
// (`new_this_week` set), or none.
struct PlayersChip {
  std::string text;
  bool new_this_week = false;
};
std::optional<PlayersChip> players_chip(const WorldCardSpec& spec);
// 6.4 points a byte plus 28.
float players_chip_width(std::string_view text);

// Where a card's parts go inside `rect`.
struct WorldCardLayout {
  float radius = 8;
  float chips_top = 0;   // S
  float staff_pick_left = 0;
  float title_y = 0;     // T: the title's vertical centre
  float heads_top = 0;   // A: 44 above the title's centre
  bool has_lines = false, has_paragraph = false;
  std::optional<ui::Rect> description;  // none when under 20 points remain
  ui::Rect button;
  bool button_enabled = true;
  ButtonVariant button_variant = ButtonVariant::Glass;
  char32_t button_icon = 0;  // 0: none
};
// `button_width` is the label's width plus its side room.
WorldCardLayout world_card_layout(const WorldCardSpec& spec, const ui::Rect& rect, float button_width);

// The left edge of head i, and of the `more` box after n heads.
float head_left(float card_left, int i);

// Draws the card in a rect allocated at the cursor; returns its button's
// response.
ui::Response world_card(bool dark, const WorldCardSpec& spec);

}  // namespace hv::player

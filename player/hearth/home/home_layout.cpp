/*
 * Turns a layout class, a start state and a page size into the numbers and texts the Home drawing
 * code uses. The functions keep no state and draw nothing; an empty optional tells the caller to
 * leave that card or panel out. The wide hangout card takes its height from wide_heights, the same
 * function that sizes the block below it, so the two agree when both are given the same page
 * height.
 */
#include "player/hearth/home/home_layout.h"

#include <algorithm>

#include "player/hearth/sample_content.h"

namespace hv::player {

// The upper bound is applied last, so it wins when the bounds cross: x 5 with a 10 and b 3 becomes
// 10, then 3. std::clamp has no defined result for such bounds.
float clamp_between(float x, float a, float b) { return std::min(std::max(x, a), b); }

namespace {

std::string good_evening() { return "Good evening, " + std::string(sample_first_name()); }
std::string hey() { return "Hey " + std::string(sample_first_name()); }

}  // namespace

// Each layout first sets values its states share, then the state's branch overrides some of them.
// Narrow Launch, for instance, keeps the 300 high card with 118 high images, while Narrow Default
// replaces them with 320 and 120. A change to a shared value therefore reaches just the states
// that don't override it.
std::optional<HangoutArgs> hangout_args(LayoutClass layout, StartState state, float page_height) {
  using S = StartState;
  if (state != S::Default && state != S::Launch && state != S::Quiet) return std::nullopt;
  HangoutArgs a;
  switch (layout) {
    case LayoutClass::Narrow:
      a.title = hey();
      a.max_people = 5;
      a.card_height = 300;
      a.image_height = 118;
      a.tile_width = 104;
      a.header_kind = 1;
      if (state == S::Default) {
        a.row = "N1";
        a.chips = {{0, "4 playing"}, {1, "1 in party"}, {2, "2 online"}};
        a.card_height = 320;
        a.image_height = 120;
        a.tile_width = 108;
      } else if (state == S::Launch) {
        a.row = "N2";
        a.chips = {{0, "1 playing"}, {1, "1 party"}, {2, "1 online"}};
        a.people = PeopleSet::Launch;
      } else {
        a.row = "N3";
        a.chips = {{4, "0 of 6 friends online"}};
        a.people = PeopleSet::Quiet;
        a.muted_backdrop = true;
        a.header_kind = 3;
      }
      return a;
    case LayoutClass::Medium:
      a.title = good_evening();
      a.card_height = 300;
      a.tile_width = 140;
      a.image_height = 130;
      if (state == S::Default) {
        a.row = "M1";
        a.chips = {{0, "4 playing"}, {1, "1 in party"}, {2, "2 online"}};
        a.max_people = 6;
        a.image_height = 140;
      } else if (state == S::Launch) {
        a.row = "M2";
        a.chips = {{0, "1 playing"}, {1, "1 in party"}, {2, "1 online"}};
        a.people = PeopleSet::Launch;
        a.max_people = 6;
      } else {
        a.row = "M3";
        a.chips = {{4, "No friends online"}, {1, "Brindle seen 20m ago"}};
        a.people = PeopleSet::Quiet;
        a.max_people = 7;
        a.muted_backdrop = true;
        a.header_kind = 2;
      }
      return a;
    case LayoutClass::Wide: {
      a.title = good_evening();
      const float h = wide_heights(state, page_height).first;
      a.card_height = h;
      if (state == S::Default) {
        a.row = "W1";
        a.chips = {{0, "4 friends playing"}, {1, "Brindle in your party"}, {2, "2 online"}};
        a.max_people = 8;
        // A page 800 high gives a card of 384 and images of about 207. The cap of 270 is met when
        // the card reaches its own limit of 500.
        a.image_height = std::min(0.54f * h, 270.0f);
        a.tile_width = 156;
      } else if (state == S::Launch) {
        a.row = "W2";
        a.chips = {{0, "Kestrel is playing"}, {1, "Brindle in your party"}, {2, "Sol online"}};
        a.people = PeopleSet::Launch;
        a.max_people = 6;
        // Here the cap does cut: the tallest Launch card, 440, would give 228.8 and gets 226.
        a.image_height = std::min(0.52f * h, 226.0f);
        a.tile_width = 180;
      } else {
        a.row = "W3";
        a.chips = {{4, "None of your 6 friends are online right now"}, {1, "Brindle was here 20 minutes ago"}};
        a.people = PeopleSet::Quiet;
        a.max_people = 7;
        a.muted_backdrop = true;
        a.image_height = std::min(0.52f * h, 250.0f);
        a.tile_width = 168;
        a.header_kind = 2;
      }
      return a;
    }
  }
  return std::nullopt;
}

// A page 900 wide gives a side of 216 (288 before the cap) and a main column of 900 - 216 - 20 =
// 664. Below a width of about 382 the main column's minimum of 240 takes over, and the two columns
// with their gap of 20 are wider than the page.
WideColumns wide_columns(float width) {
  const float side = std::min(0.32f * width, 216.0f);
  return {side, std::max(width - side - 20, 240.0f)};
}

// The second height is what the page has left after the first card and a fixed allowance. Default
// at 800 gives 384 and 800 - 384 - 160 = 256. On short pages the minimums win: at 500 the result
// is 280 and 140, which with the allowance of 160 comes to 580, more than the page holds.
WideHeights wide_heights(StartState state, float H) {
  switch (state) {
    case StartState::Default: {
      const float h = clamp_between(0.48f * H, 280, 500);
      return {h, clamp_between(H - h - 160, 140, 360)};
    }
    case StartState::New: {
      const float h = clamp_between(0.46f * H, 280, 470);
      return {h, clamp_between(H - h - 80, 160, 280)};
    }
    case StartState::Launch: {
      const float h = clamp_between(0.42f * H, 260, 440);
      return {h, clamp_between(H - h - 150, 150, 380)};
    }
    case StartState::Quiet: {
      const float h = clamp_between(0.44f * H, 260, 470);
      return {h, clamp_between(H - h - 150, 140, 360)};
    }
    case StartState::Offline: {
      const float h = clamp_between(0.38f * H, 240, 420);
      return {h, clamp_between(H - h - 140, 140, 320)};
    }
    case StartState::Loading: return {H, 0};
    case StartState::Blank: return {};
  }
  return {};
}

// New, Loading and Blank have no party panel in any layout. The panel number doesn't settle
// whether the button answers: Medium uses panel 1 for both Default and Launch, but a click counts
// in Default alone.
std::optional<PartyChoice> party_choice(LayoutClass layout, StartState state) {
  using S = StartState;
  switch (layout) {
    case LayoutClass::Narrow:
      switch (state) {
        case S::Default:
        case S::Launch: return PartyChoice{4, true};
        case S::Quiet: return PartyChoice{5, true};
        case S::Offline: return PartyChoice{6, false};
        default: return std::nullopt;
      }
    case LayoutClass::Medium:
      switch (state) {
        case S::Default: return PartyChoice{1, true};
        case S::Launch: return PartyChoice{1, false};
        case S::Quiet: return PartyChoice{2, false};
        case S::Offline: return PartyChoice{3, false};
        default: return std::nullopt;
      }
    case LayoutClass::Wide:
      switch (state) {
        case S::Default:
        case S::Launch: return PartyChoice{0, true};
        case S::Quiet: return PartyChoice{2, false};
        case S::Offline: return PartyChoice{3, false};
        default: return std::nullopt;
      }
  }
  return std::nullopt;
}

std::string with_world_count(std::string_view text) {
  std::string out(text);
  const std::string count = std::to_string(sample_world_count());
  // The 7 is the length of the "{count}" marker. The search resumes behind the inserted number:
  // with a count of 12, "All {count}" becomes "All 12" and the next search starts at index 6, the
  // end of the text.
  for (std::size_t at = out.find("{count}"); at != std::string::npos; at = out.find("{count}", at + count.size()))
    out.replace(at, 7, count);
  return out;
}

}  // namespace hv::player

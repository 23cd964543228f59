/*
 * Draws the sample Home for one layout class and start state. home_page measures the free room,
 * opens a HomeArea over it and hands a Page record to the narrow, medium or wide function, which
 * switches on the state. Small helpers ask home_layout which card or panel belongs there and draw
 * nothing when it returns none. Clicks are appended to the caller's request vector, which the Page
 * refers to throughout.
 */
#include "player/hearth/home/home_page.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "player/hearth/glow.h"
#include "player/hearth/home/friends_world_strip.h"
#include "player/hearth/home/hangout_card.h"
#include "player/hearth/home/hangout_loading.h"
#include "player/hearth/home/home_area.h"
#include "player/hearth/home/home_layout.h"
#include "player/hearth/home/offline_cards.h"
#include "player/hearth/home/party_panel.h"
#include "player/hearth/home/welcome_card.h"
#include "player/hearth/home/world_rows.h"
#include "player/hearth/home/your_worlds_strip.h"
#include "player/hearth/home_cards.h"
#include "player/hearth/inset_frame.h"
#include "player/hearth/launcher_palette.h"
#include "player/hearth/launcher_text.h"
#include "player/hearth/sample_content.h"
#include "player/hearth/shelf_header.h"
#include "player/hearth/thumbnail.h"

namespace hv::player {

namespace {

using S = StartState;
namespace hr = home_request;

constexpr const char* kNotConnected = "Play together is not connected yet.";

// Lives for one home_page call and refers to the caller's vector, so it must not be kept beyond
// that call. Width and height are the free room measured before the page's area was opened.
struct Page {
  LayoutClass layout;
  StartState state;
  bool dark;
  std::vector<HomeRequest>& requests;
  float width, height;
};

void notify(Page& page, const char* text) { page.requests.push_back(hr::Notify{text}); }

// The roster is asked for the wanted number directly, while the other two lists come whole and are
// cut here. The size test lets resize shrink a list but never pad it with blank people, so a short
// list stays short.
std::vector<SamplePerson> people_of(PeopleSet set, std::size_t max) {
  std::vector<SamplePerson> people;
  switch (set) {
    case PeopleSet::Roster: people = default_people(static_cast<int>(max)); break;
    case PeopleSet::Launch: people = launch_people(); break;
    case PeopleSet::Quiet: people = quiet_people(); break;
  }
  if (people.size() > max) people.resize(max);
  return people;
}

// Does nothing for New, Loading, Offline and Blank, which have no hangout arguments. The page
// height affects the card in the wide layout alone.
void hangout(Page& page, float page_height) {
  const std::optional<HangoutArgs> a = hangout_args(page.layout, page.state, page_height);
  if (!a) return;
  const std::vector<SamplePerson> people = people_of(a->people, a->max_people);
  hangout_card(page.dark, page.requests, a->title, a->chips, a->card_height, a->muted_backdrop, people,
               a->image_height, a->tile_width, a->header_kind);
}

void party(Page& page) {
  const std::optional<PartyChoice> choice = party_choice(page.layout, page.state);
  if (!choice) return;
  // The panel call stands first in the condition, so the panel is drawn even where its button
  // doesn't answer; in that case a click adds no request.
  if (party_panel(page.dark, choice->state).clicked && choice->answers) notify(page, kNotConnected);
}

void banner(Page& page, bool compact) {
  if (offline_banner(page.dark, compact).clicked) notify(page, "Retrying the connection.");
}

void promo(Page& page, float width, float height) {
  if (make_world_promo(page.dark, width, height, 0)) page.requests.push_back(hr::OpenEditor{});
}

// Stacks everything in one column with fixed heights and doesn't shrink to the page. Content that
// runs past the bottom is cut by the area home_page opened.
void narrow_page(Page& page) {
  const bool dark = page.dark;
  switch (page.state) {
    case S::Default:
      hangout(page, page.height);
      add_space(10);
      party(page);
      add_space(10);
      shelf_header(dark, "Where your friends are", "", "More");
      friends_world_strip(dark, false);
      return;
    case S::New:
      welcome_card(dark, page.requests, 300, true);
      add_space(10);
      plaza_card(dark, 120, true);
      add_space(8);
      shelf_header(dark, "Start here", "No worlds published yet", "");
      add_space(8);
      promo(page, page.width, 160);
      return;
    case S::Launch:
    case S::Quiet:
      hangout(page, page.height);
      add_space(10);
      party(page);
      add_space(8);
      shelf_header(dark, "Worlds on Halvern Rire", "Fixture sample", with_world_count("All {count}"));
      friends_world_strip(dark, true);
      return;
    case S::Loading: {
      // Takes no clicks: the call reserves a 280 high block in the layout and yields the rectangle
      // the backdrop is painted into.
      const ui::Response block = ui::interact(ui::position_id("loading-stage"), {page.width, 280}, {});
      hearth_backdrop(block.rect, dark, false);
      add_space(8);
      skeleton_block(dark, 0, 72);
      add_space(8);
      skeleton_block(dark, 0, 140);
      return;
    }
    case S::Offline:
      banner(page, true);
      add_space(8);
      offline_greeting_card(dark, 260);
      add_space(8);
      party(page);
      add_space(8);
      shelf_header(dark, "Saved from last visit", "", "");
      friends_world_strip(dark, true);
      return;
    case S::Blank: return;
  }
}

// Puts one card across the full width and two columns below it. Loading and Blank return from the
// first switch, so the column code runs for the other five states and its final else branches
// serve Launch, Quiet and Offline together.
void medium_page(Page& page) {
  const bool dark = page.dark;
  switch (page.state) {
    case S::Default:
    case S::Launch:
    case S::Quiet: hangout(page, page.height); break;
    case S::New: welcome_card(dark, page.requests, 320, true); break;
    case S::Loading: hangout_loading(dark, 640); return;
    case S::Offline:
      banner(page, false);
      offline_greeting_card(dark, 240);
      break;
    case S::Blank: return;
  }
  add_space(12);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, 0});
  // The left column moves the cursor down as it draws. This height is put back before the right
  // column starts, so that both begin on the same level.
  const float top = ImGui::GetCursorPosY();
  {
    Column left(300);
    ImGui::PushID("left");
    if (page.state == S::New)
      plaza_card(dark, 240, false);
    else
      party(page);
    ImGui::PopID();
    left.next(16);
  }
  ImGui::SetCursorPosY(top);
  {
    Column right(ImGui::GetContentRegionAvail().x);
    ImGui::PushID("right");
    if (page.state == S::New) {
      shelf_header(dark, "Start here", "No worlds published yet · build in Halvern Engine", "");
      add_space(8);
      // The promo is at most 280 wide and shrinks with the column when less is free.
      promo(page, std::min(ImGui::GetContentRegionAvail().x, 280.0f), 200);
    } else if (page.state == S::Default) {
      shelf_header(dark, "Where your friends are", "", "See all");
      add_space(8);
      friends_worlds_row(dark, 200, true);
    } else {
      shelf_header(dark, "Worlds on Halvern Rire", "", "See all");
      add_space(8);
      featured_worlds_row(dark, page.requests, 200, page.state == S::Launch, page.state == S::Offline);
    }
    ImGui::PopID();
  }
  ImGui::PopStyleVar();
}

// The height passed here also goes to hangout, which derives the card's height from wide_heights
// again. Both calls need the same value or the row's height no longer matches the card above it:
// Launch at 800 gives a card of 336 and a row of 800 - 336 - 150 = 314.
void wide_main(Page& page, float height) {
  const bool dark = page.dark;
  const WideHeights h = wide_heights(page.state, height);
  switch (page.state) {
    case S::Default:
      hangout(page, height);
      add_space(14);
      shelf_header(dark, "Where your friends are", "Worlds with people in them right now", "Discover more worlds");
      add_space(8);
      friends_worlds_row(dark, h.second, false);
      add_space(12);
      // A true result from the strip is turned into the request to open the editor, as with the
      // promo.
      if (your_worlds_strip(dark, your_worlds(page.state))) page.requests.push_back(hr::OpenEditor{});
      return;
    case S::New:
      welcome_card(dark, page.requests, h.first, false);
      add_space(14);
      shelf_header(dark, "Start here", "No worlds published yet · make one in Halvern Engine", "");
      add_space(8);
      promo(page, std::min(ImGui::GetContentRegionAvail().x, 340.0f), h.second);
      return;
    case S::Launch:
    case S::Quiet:
      hangout(page, height);
      add_space(12);
      shelf_header(dark, "Worlds on Halvern Rire",
                   page.state == S::Launch
                       ? with_world_count("{count} sample worlds in this fixture · design check only")
                       : std::string("Fixture only · sample worlds for layout checks"),
                   with_world_count("See all {count}"));
      add_space(8);
      featured_worlds_row(dark, page.requests, h.second, page.state == S::Launch, false);
      add_space(10);
      if (your_worlds_strip(dark, your_worlds(page.state))) page.requests.push_back(hr::OpenEditor{});
      return;
    // The placeholder gets the page's whole height, not a value from wide_heights.
    case S::Loading: hangout_loading(dark, height); return;
    case S::Offline:
      banner(page, false);
      add_space(10);
      offline_greeting_card(dark, h.first);
      add_space(12);
      shelf_header(dark, "Saved from your last visit", "Worlds need a connection to play", "");
      add_space(8);
      featured_worlds_row(dark, page.requests, h.second, false, true);
      return;
    case S::Blank: return;
  }
}

// Draws the narrower column beside wide_main for the same state. New starts with the plaza card
// because party_choice has no panel for it. Block heights here are fixed or left to the cards, so
// a short page cuts this column at the bottom.
void wide_side(Page& page) {
  const bool dark = page.dark;
  switch (page.state) {
    case S::Default:
      party(page);
      add_space(16);
      activity_panel(dark, "Happening now", happening_now_rows(), true, false);
      return;
    case S::New:
      plaza_card(dark, 280, false);
      add_space(16);
      if (empty_discover_card(dark)) page.requests.push_back(hr::OpenEditor{});
      return;
    case S::Launch:
      party(page);
      add_space(16);
      if (empty_discover_card(dark)) page.requests.push_back(hr::OpenEditor{});
      return;
    case S::Quiet:
      party(page);
      add_space(16);
      activity_panel(dark, "While you were away", while_away_rows(), false, true);
      return;
    case S::Loading:
      skeleton_block(dark, 0, 220);
      add_space(16);
      skeleton_block(dark, 0, 180);
      return;
    case S::Offline:
      party(page);
      add_space(16);
      works_offline_card(dark, page.requests);
      return;
    case S::Blank: return;
  }
}

void wide_page(Page& page) {
  const WideColumns c = wide_columns(page.width);
  // Both columns are placed from this saved corner. Each HomeArea restores the cursor when its
  // block ends, so the first column's content can't push the second one down.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, 0});
  {
    // Each column under its own id scope: both may hold a button of the
    // same label ("Open Halvern Engine").
    HomeArea main("home-main", {at, {at.x + c.main, at.y + page.height}});
    ImGui::PushID("main");
    wide_main(page, page.height);
    ImGui::PopID();
  }
  {
    const float left = at.x + c.main + 20;
    HomeArea side("home-side", {{left, at.y}, {left + c.side, at.y + page.height}});
    ImGui::PushID("side");
    wide_side(page);
    ImGui::PopID();
  }
  ImGui::PopStyleVar();
  // The two areas leave the cursor where it was, so this item is what claims the page's space in
  // the enclosing layout. Sizes are rounded to the nearest 1/32: 100.02 becomes 100.03125.
  ImGui::Dummy({std::round(page.width * 32) / 32, std::round(page.height * 32) / 32});
}

}  // namespace

void works_offline_card(bool dark, std::vector<HomeRequest>& requests) {
  const LauncherPalette& p = launcher_palette(dark);
  InsetFrame frame({16, 16, 16, 16}, FrameLook{p.card_fill, {0, 0, 0, 0}, 8}, 0.0f);
  text_line("Works while offline", 18, 2, p.ink);
  add_space(8);
  struct Row {
    char32_t glyph;
    const char* title;
    const char* subtitle;
  };
  static constexpr Row kRows[] = {
      {0xF19E, "Customize your avatar", "Changes sync when you're back"},
      {0xEA3C, "Open Halvern Engine", "Building works offline"},
      {0xE8B8, "Settings", "Graphics, audio, controls"},
      {0xF190, "Connection help", "Check service status"},
  };
  for (const Row& row : kRows) {
    // Scopes each row's widget ids by its title, so the titles in the table must differ from one
    // another.
    ImGui::PushID(row.title);
    const bool clicked = feature_row(dark, row.glyph, row.title, row.subtitle).clicked;
    ImGui::PopID();
    // The row is recognised by the word "Engine" in its title, which one entry has. Rewording that
    // title without the word would stop the request; clicks on the other rows add nothing.
    if (clicked && std::string_view(row.title).find("Engine") != std::string_view::npos)
      requests.push_back(hr::OpenEditor{});
    add_space(6);
  }
}

// Blank returns before anything is measured or reserved, so it takes no room at all. The other
// states claim the whole free area, however little they draw.
void home_page(LayoutClass layout, StartState state, bool dark, std::vector<HomeRequest>& requests) {
  if (state == S::Blank) return;
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  Page page{layout, state, dark, requests, avail.x, avail.y};
  const ImVec2 at = ImGui::GetCursorScreenPos();
  {
    // Whatever does not fit is cut at the page's bottom edge.
    HomeArea area("sample-home", {at, {at.x + avail.x, at.y + avail.y}});
    // Vertical item spacing is zero for the page, which leaves the gaps to the explicit add_space
    // calls; the horizontal spacing is kept.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, 0});
    switch (layout) {
      case LayoutClass::Narrow: narrow_page(page); break;
      case LayoutClass::Medium: medium_page(page); break;
      case LayoutClass::Wide: wide_page(page); break;
    }
    ImGui::PopStyleVar();
  }
  // Claims the page's room once the area has restored the cursor. The free height can be negative
  // when the cursor is already past the window's bottom, so it is held at zero.
  ImGui::Dummy({avail.x, std::max(avail.y, 0.0f)});
}

}  // namespace hv::player

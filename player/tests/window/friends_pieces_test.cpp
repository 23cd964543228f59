// The Friends tab's pieces drawn alone and clicked: the header's states,
// the request cards and what each button queues, the sections and their
// counts, a friend's unread count and status, the card's menu, the
// message list's states and senders, and the composer's blank text.

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "player/hearth/launcher_palette.h"
#include "player/pages/friends_page.h"
#include "player/tests/window/tabs_fixture.h"
#include "player/tests/window/window_fixture.h"

namespace hv::player {
namespace {

namespace sc = social_command;
using testing::Box;
using testing::kPage;
using testing::WidgetHarness;
using F = ui::FontFamily;

// The whole of the widget harness's 900 x 700 window.
const Box kWhole{0, 0, 900, 700};

class FriendsPieces : public ::testing::Test {
 protected:
  const LauncherPalette& p = launcher_palette(true);
  SocialState social = quiet_social_state();
  std::vector<SocialCommand> commands;
  std::string add_text, message_text;
  std::unique_ptr<WidgetHarness> h;

  void SetUp() override {
    HV_NEED_DISPLAY();
    h = std::make_unique<WidgetHarness>(900, 700);
    ASSERT_TRUE(h->ok()) << h->error();
  }
  bool click_at(int x, int y) { return testing::rest_and_click(*h, x, y); }
  bool click_text(std::string_view text, F family, float size, ui::Rgba ink, ui::Rgba background,
                  Box region = kWhole) {
    return testing::click_shown_text(*h, region, text, family, size, ink, background);
  }
};

TEST_F(FriendsPieces, TheHeaderInItsThreeStates) {
  h->draw_with([&] {
    ImGui::SetCursorPos({20, 20});
    friends_header(true, social);
  });
  h->x().move(2040, 1190);
  FramePixels shot = h->shot();
  EXPECT_TRUE(h->shows_text(shot, kWhole, "Friends", F::FiraSemibold, 20, p.ink, kPage));
  EXPECT_TRUE(h->shows_text(shot, kWhole, "Loading", F::Proportional, 13, p.ink_muted, kPage));
  social.loaded = true;
  social.connected = true;
  social.friends = {{card_of("a", "a", "A"), {.status = "away"}, ""}, {card_of("b", "b", "B"), {.status = "offline"}, ""}};
  shot = h->shot();
  EXPECT_TRUE(h->shows_text(shot, kWhole, "1 online of 2", F::Proportional, 13, p.ink_muted, kPage));
  EXPECT_FALSE(h->shows_text(shot, kWhole, "Reconnecting", F::Proportional, 12, p.ink_dim, kPage));
  social.connected = false;
  shot = h->shot();
  EXPECT_TRUE(h->shows_text(shot, kWhole, "Reconnecting", F::Proportional, 12, p.ink_dim, kPage));
}

TEST_F(FriendsPieces, ListsCardsAndWhatTheyQueue) {
  social.loaded = true;
  h->draw_with([&] {
    ImGui::SetCursorPos({20, 0});
    ImGui::BeginChild("list", {400, 700}, false);
    friends_page(true, social, commands, message_text);
    ImGui::EndChild();
  });
  h->x().move(2040, 1190);
  FramePixels shot = h->shot();
  // Loaded, nobody yet: only the Friends heading and its note.
  EXPECT_TRUE(h->shows_text(shot, kWhole, "Friends", F::FiraSemibold, 14, p.ink, kPage));
  EXPECT_TRUE(h->shows_text(shot, kWhole, "No friends yet", F::Proportional, 12, p.ink_dim, kPage));
  EXPECT_FALSE(h->shows_text(shot, kWhole, "Requests", F::FiraSemibold, 14, p.ink, kPage));
  social.loaded = false;
  shot = h->shot();
  EXPECT_FALSE(h->shows_text(shot, kWhole, "No friends yet", F::Proportional, 12, p.ink_dim, kPage));

  social.loaded = true;
  social.incoming = {{card_of("r1", "pip", "Pip"), ""}, {card_of("r2", "wren", "Wren"), ""},
                     {card_of("r3", "moss", "Moss"), ""}};
  social.outgoing = {{card_of("s1", "fen", "Fen"), ""}};
  social.friends = {{card_of("u2", "kestrel", "Kestrel"), {.status = "in_game"}, ""},
                    {card_of("u3", "brindle", "Brindle"), {.status = "online"}, ""}};
  social.conversations = {{card_of("u3", "brindle", "Brindle"), {}, 3}, {card_of("u2", "kestrel", "Kestrel"), {}, 0}};
  message_text = "draft";
  shot = h->shot();
  EXPECT_TRUE(h->shows_text(shot, kWhole, "Requests (3)", F::FiraSemibold, 14, p.ink, kPage));
  EXPECT_TRUE(h->shows_text(shot, kWhole, "Sent (1)", F::FiraSemibold, 14, p.ink, kPage));
  EXPECT_FALSE(h->shows_text(shot, kWhole, "No friends yet", F::Proportional, 12, p.ink_dim, kPage));
  EXPECT_TRUE(h->shows_text(shot, kWhole, "@wren", F::Proportional, 12, p.ink_dim, p.well_fill));
  // An in-game friend without a game reads "Online" in green.
  EXPECT_TRUE(h->shows_text(shot, kWhole, "Online", F::Proportional, 12, p.green, p.well_fill));
  EXPECT_TRUE(h->shows_text(shot, kWhole, "Online", F::Proportional, 12, p.accent, p.well_fill));
  EXPECT_TRUE(h->shows_text(shot, kWhole, "3 new", F::Proportional, 12, p.ink, p.well_fill));
  EXPECT_FALSE(h->shows_text(shot, kWhole, "0 new", F::Proportional, 12, p.ink, p.well_fill));

  // Each request card's buttons, with its person's id.
  const auto wren = h->find_text(shot, kWhole, "Wren", F::FiraSemibold, 14, p.ink, p.well_fill);
  ASSERT_TRUE(wren);
  const Box wren_row{0, wren->y0 - 4, 420, wren->y1 + 20};
  ASSERT_TRUE(click_text("Accept", F::FiraSemibold, 12.5f, {3, 19, 31, 255}, {34, 194, 255, 255}, wren_row));
  ASSERT_TRUE(click_text("Decline", F::FiraSemibold, 12.5f, p.ink_muted, p.well_fill, wren_row));
  const auto fen = h->find_text(shot, kWhole, "Fen", F::FiraSemibold, 14, p.ink, p.well_fill);
  ASSERT_TRUE(fen);
  ASSERT_TRUE(
      click_text("Cancel", F::FiraSemibold, 12.5f, p.ink_muted, p.well_fill, {0, fen->y0 - 4, 420, fen->y1 + 20}));
  ASSERT_EQ(commands.size(), 3u);
  EXPECT_TRUE(std::holds_alternative<sc::Accept>(commands[0]) && std::get<sc::Accept>(commands[0]).user_id == "r2");
  EXPECT_TRUE(std::holds_alternative<sc::Decline>(commands[1]) && std::get<sc::Decline>(commands[1]).user_id == "r2");
  EXPECT_TRUE(std::holds_alternative<sc::CancelRequest>(commands[2]) &&
              std::get<sc::CancelRequest>(commands[2]).user_id == "s1");
  commands.clear();

  // A friend chosen: the conversation opens, the draft goes.
  ASSERT_TRUE(click_text("Brindle", F::FiraSemibold, 14, p.ink, p.well_fill));
  EXPECT_EQ(social.open_peer, std::optional<std::string>("u3"));
  EXPECT_EQ(message_text, "");
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<sc::LoadDm>(commands[0]) && std::get<sc::LoadDm>(commands[0]).peer == "u3");
  // Chosen again: asked for again. The chosen card is marked.
  ASSERT_TRUE(click_text("Brindle", F::FiraSemibold, 14, p.ink, p.control_fill));
  EXPECT_EQ(commands.size(), 2u);
  commands.clear();

  // The menu of a card: Unfriend, Block, Message.
  const ui::Rgba menu_ink = h->style_colour(ImGuiCol_Text);
  for (const char* item : {"Unfriend", "Block", "Message"}) {
    SCOPED_TRACE(item);
    shot = h->shot();
    const auto kestrel = h->find_text(shot, kWhole, "Kestrel", F::FiraSemibold, 14, p.ink, p.well_fill);
    ASSERT_TRUE(kestrel);
    ASSERT_TRUE(h->move(kestrel->x0 + 10, kestrel->y0 + 4));
    h->frames(2);
    h->x().button(true, 3);
    h->frames(3);
    h->x().button(false, 3);
    h->frames(4);
    // The menu's buttons in the toolkit's own look, by the pointer.
    shot = h->shot(1);
    const ui::Rgba button_fill = h->style_colour(ImGuiCol_Button);
    const auto entry = h->find_text(shot, kWhole, item, F::Proportional, 13, menu_ink, button_fill);
    ASSERT_TRUE(entry);
    ASSERT_TRUE(click_at((entry->x0 + entry->x1) / 2, (entry->y0 + entry->y1) / 2));
  }
  ASSERT_EQ(commands.size(), 3u);
  EXPECT_TRUE(std::holds_alternative<sc::Unfriend>(commands[0]) && std::get<sc::Unfriend>(commands[0]).user_id == "u2");
  ASSERT_TRUE(std::holds_alternative<sc::Block>(commands[1]));
  EXPECT_EQ(std::get<sc::Block>(commands[1]).target, (FriendTarget{FriendTarget::Kind::UserId, "u2"}));
  EXPECT_TRUE(std::holds_alternative<sc::LoadDm>(commands[2]) && std::get<sc::LoadDm>(commands[2]).peer == "u2");
  EXPECT_EQ(social.open_peer, std::optional<std::string>("u2"));
}

TEST_F(FriendsPieces, TheConversationColumn) {
  h->draw_with([&] {
    ImGui::SetCursorPos({20, 20});
    ImGui::BeginChild("conversation", {600, 600}, false);
    conversation_view(true, social, {add_text, message_text}, commands);
    ImGui::EndChild();
  });
  h->x().move(2040, 1190);
  FramePixels shot = h->shot();
  EXPECT_TRUE(h->shows_text(shot, kWhole, "No conversation open", F::Proportional, 12, p.ink_dim, kPage));
  social.friends = {{card_of("u2", "kestrel", "Kestrel"), {.status = "online"}, ""}};
  social.open_peer = "u2";
  shot = h->shot();
  EXPECT_TRUE(h->shows_text(shot, kWhole, "Kestrel", F::FiraSemibold, 14, p.ink, kPage));
  EXPECT_TRUE(h->shows_text(shot, kWhole, "Loading", F::Proportional, 12, p.ink_dim, kPage));
  social.messages["u2"] = {};
  shot = h->shot();
  EXPECT_TRUE(h->shows_text(shot, kWhole, "No messages", F::Proportional, 12, p.ink_dim, kPage));

  // Every sender but the friend is "You"; a peer no longer a friend has
  // no title and its own lines no name.
  social.messages["u9"] = {{.id = "1", .from = card_of("u9", "x", "X"), .text = "a"},
                           {.id = "2", .from = card_of("me", "ada", "Ada"), .text = "b"},
                           {.id = "3", .from = card_of("zz", "z", "Z"), .text = "c"}};
  social.open_peer = "u9";
  shot = h->shot();
  EXPECT_FALSE(h->shows_text(shot, kWhole, "Kestrel", F::FiraSemibold, 14, p.ink, kPage));
  const auto you = h->find_text(shot, kWhole, "You", F::FiraSemibold, 13, p.ink_muted, kPage);
  ASSERT_TRUE(you);
  EXPECT_TRUE(h->shows_text(shot, {0, you->y1 + 2, 900, 700}, "You", F::FiraSemibold, 13, p.ink_muted, kPage));

  // Blanks do not send; "  hi  " goes as hi and the field empties.
  const ui::Rgba field_fill{13, 21, 33, 255};
  const auto field = h->find_text(shot, kWhole, "Message", F::Proportional, 13, p.ink_dim, field_fill);
  ASSERT_TRUE(field);
  ASSERT_TRUE(click_at(field->x0 + 20, (field->y0 + field->y1) / 2));
  h->x().type("   ");
  ASSERT_TRUE(h->press_key(testing::kReturnKey, SDL_SCANCODE_RETURN));
  EXPECT_TRUE(commands.empty());
  EXPECT_EQ(message_text, "   ");
  ASSERT_TRUE(click_at(field->x0 + 20, (field->y0 + field->y1) / 2));
  h->x().type("hi  ");
  ASSERT_TRUE(h->press_key(testing::kReturnKey, SDL_SCANCODE_RETURN));
  ASSERT_EQ(commands.size(), 1u);
  ASSERT_TRUE(std::holds_alternative<sc::SendDm>(commands[0]));
  EXPECT_EQ(std::get<sc::SendDm>(commands[0]).peer, "u9");
  EXPECT_EQ(std::get<sc::SendDm>(commands[0]).text, "hi");
  EXPECT_EQ(message_text, "");
}

TEST_F(FriendsPieces, TheAddFriendRow) {
  h->draw_with([&] {
    ImGui::SetCursorPos({20, 20});
    add_friend_row(true, add_text, commands);
  });
  h->x().move(2040, 1190);
  FramePixels shot = h->shot();
  const auto field = h->find_text(shot, kWhole, "Handle or friend code", F::Proportional, 13, p.ink_dim,
                                  {13, 21, 33, 255});
  ASSERT_TRUE(field);
  ASSERT_TRUE(click_at(field->x0 + 20, (field->y0 + field->y1) / 2));
  h->x().type("@");
  h->frames(3);
  // A lone "@" names nobody: the button is dimmed and Enter does nothing.
  h->x().move(2040, 1190);
  shot = h->shot();
  const ui::Rgba dimmed_fill = testing::over({14, 78, 102, 102}, kPage);
  EXPECT_TRUE(testing::count_colour(shot, kWhole, dimmed_fill, 1) > 200);
  EXPECT_EQ(testing::count_colour(shot, kWhole, {34, 194, 255, 255}, 1), 0);
  ASSERT_TRUE(click_at(field->x0 + 20, (field->y0 + field->y1) / 2));
  ASSERT_TRUE(h->press_key(testing::kReturnKey, SDL_SCANCODE_RETURN));
  EXPECT_TRUE(commands.empty());
  ASSERT_TRUE(click_at(field->x0 + 20, (field->y0 + field->y1) / 2));
  h->x().type("@kestrel ");
  h->frames(3);
  shot = h->shot();
  const auto button =
      h->find_text(shot, kWhole, "Add Friend", F::FiraSemibold, 13, {3, 19, 31, 255}, {34, 194, 255, 255});
  ASSERT_TRUE(button);
  ASSERT_TRUE(click_at((button->x0 + button->x1) / 2, (button->y0 + button->y1) / 2));
  ASSERT_EQ(commands.size(), 1u);
  ASSERT_TRUE(std::holds_alternative<sc::SendRequest>(commands[0]));
  EXPECT_EQ(std::get<sc::SendRequest>(commands[0]).target, (FriendTarget{FriendTarget::Kind::Handle, "kestrel"}));
  EXPECT_EQ(add_text, "");
}

// The scroll of the child whose name holds `part`; none when not drawn.
std::optional<float> scroll_of(testing::WindowDriver& h, std::string_view part) {
  h.io();
  for (ImGuiWindow* w : GImGui->Windows)
    if (std::string_view(w->Name).find(part) != std::string_view::npos && w->WasActive) return w->Scroll.y;
  return std::nullopt;
}

TEST_F(FriendsPieces, EachConversationKeepsItsScroll) {
  social.friends = {{card_of("u2", "kestrel", "Kestrel"), {}, ""}, {card_of("u3", "brindle", "Brindle"), {}, ""}};
  for (const char* peer : {"u2", "u3"})
    for (int i = 0; i < 80; ++i)
      social.messages[peer].push_back(
          {.id = std::string(peer) + std::to_string(i), .from = card_of(peer, "x", "X"), .text = "line " + std::to_string(i)});
  social.open_peer = "u2";
  h->draw_with([&] {
    ImGui::SetCursorPos({20, 20});
    ImGui::BeginChild("conversation", {600, 400}, false);
    conversation_view(true, social, {add_text, message_text}, commands);
    ImGui::EndChild();
  });
  h->frames(6);
  // Opened at its newest line, the bottom.
  const auto bottom = scroll_of(*h, "conversation-u2");
  ASSERT_TRUE(bottom);
  EXPECT_GT(*bottom, 100);
  // The wheel over it scrolls it up.
  ASSERT_TRUE(h->move(200, 200));
  for (int i = 0; i < 3; ++i) {
    h->x().button(true, 4);
    h->x().button(false, 4);
    h->frames(3);
  }
  const auto up = scroll_of(*h, "conversation-u2");
  ASSERT_TRUE(up);
  EXPECT_LT(*up, *bottom - 20);
  // Another conversation opens at its own bottom; back again, the first
  // is where it was left.
  social.open_peer = "u3";
  h->frames(6);
  EXPECT_GT(*scroll_of(*h, "conversation-u3"), 100);
  social.open_peer = "u2";
  h->frames(6);
  EXPECT_NEAR(*scroll_of(*h, "conversation-u2"), *up, 1);
}

}  // namespace
}  // namespace hv::player

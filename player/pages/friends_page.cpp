/*
 * Draws the Friends tab afresh in each frame from SocialState and turns clicks into entries of a
 * command list the caller passes in. friends_split_view draws friends_column before
 * conversation_view, so a friend chosen in the column is already open, with the draft cleared,
 * when the conversation is drawn in the same frame. Card heights, the open menu and whether a
 * conversation was drawn before last between frames in the ImGui state storage of the current
 * window, so it matters which child window a helper runs in. Apart from the edited texts,
 * open_peer is the only state changed here directly.
 */
#include "player/pages/friends_page.h"

#include <imgui.h>

#include <algorithm>
#include <imgui_internal.h>

#include "platform/text/white_space.h"
#include "player/hearth/inset_frame.h"
#include "player/hearth/launcher_palette.h"
#include "player/hearth/launcher_text.h"
#include "player/hearth/themed_button.h"
#include "player/pages/friend_rules.h"
#include "ui/widgets/frame_pieces.h"

namespace hv::player {

namespace sc = social_command;

namespace {

// Draws `body` where it can be seen; elsewhere only takes the height it had
// when last drawn, so that lists of hundreds stay cheap to scroll past.
template <class Body>
void unless_hidden(ImGuiID key, Body&& body) {
  // The storage belongs to the current window, so a key need only be unique within it. An unknown
  // key reads as 0, which here means not measured yet.
  ImGuiStorage* memory = ImGui::GetStateStorage();
  const float height = memory->GetFloat(key, 0);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  // A height of 0 forces a draw, since there is nothing to reserve before the first measurement.
  // Later a body of 52 outside the clip rectangle becomes a dummy of 52 and the scroll range keeps
  // its length. The body does not run at all then, so it must hold no work that is needed in every
  // frame.
  if (height > 0 && !ImGui::IsRectVisible(at, {at.x + width, at.y + height})) {
    ImGui::Dummy({width, height});
    return;
  }
  // The group turns all that the body draws into one item, so the size read below covers the whole
  // body and not just its last line.
  ImGui::BeginGroup();
  body();
  ImGui::EndGroup();
  memory->SetFloat(key, ImGui::GetItemRectSize().y);
}

// The frame of a request or friend card.
FrameLook card(bool dark, bool marked) {
  const LauncherPalette& p = launcher_palette(dark);
  return {marked ? p.control_fill : p.well_fill, p.outline, 6};
}

// A right-aligned group of buttons at the row's end: the widths are
// known before they are drawn.
void align_right(float width) {
  // With the cursor at 150, 250 left and a group of 140, the group starts at 260. With only 100
  // left the sum gives 110, and the cursor stays at 150 so that the buttons never slide back over
  // the name.
  const float right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x - width;
  ImGui::SetCursorPosX(std::max(right, ImGui::GetCursorPosX()));
}
// The width a button takes when its spec names none: the label at the button's font size plus the
// padding. The height must be the one later given to the button, as both metrics follow from it.
float auto_width(std::string_view label, float height) {
  const ButtonMetrics m = button_metrics(height);
  return layout_semibold(label, m.font_size) + m.padding;
}

// The group lets a SameLine after it put the buttons beside both lines instead of beside the
// handle alone.
void person_lines(bool dark, const UserCard& user) {
  const LauncherPalette& p = launcher_palette(dark);
  ImGui::BeginGroup();
  text_line(user.display_name, 14, 2, p.ink);
  text_line("@" + user.handle, 12, 0, p.ink_dim);
  ImGui::EndGroup();
}

void incoming_card(bool dark, const Request& request, std::vector<SocialCommand>& commands) {
  InsetFrame frame({12, 8, 12, 8}, card(dark, false));
  person_lines(dark, request.user);
  ImGui::SameLine();
  // SameLine without arguments leaves this same gap between the two buttons, so the sum matches
  // the row as drawn. Another gap there has to be counted here too.
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  align_right(auto_width("Accept", 28) + spacing + auto_width("Decline", 28));
  if (themed_button(dark, {.label = "Accept", .height = 28, .variant = ButtonVariant::Primary}).clicked)
    commands.push_back(sc::Accept{request.user.id});
  ImGui::SameLine();
  if (themed_button(dark, {.label = "Decline", .height = 28, .variant = ButtonVariant::Quiet}).clicked)
    commands.push_back(sc::Decline{request.user.id});
}

void outgoing_card(bool dark, const Request& request, std::vector<SocialCommand>& commands) {
  InsetFrame frame({12, 8, 12, 8}, card(dark, false));
  person_lines(dark, request.user);
  ImGui::SameLine();
  align_right(auto_width("Cancel", 28));
  if (themed_button(dark, {.label = "Cancel", .height = 28, .variant = ButtonVariant::Quiet}).clicked)
    commands.push_back(sc::CancelRequest{request.user.id});
}

// The card's menu after a secondary click: a window of its own by the
// pointer, one open at a time, closed by a choice or a press elsewhere.
// True when "Message" chose the friend.
bool friend_menu(const ui::Response& card, const Friend& f, std::vector<SocialCommand>& commands) {
  // Fetched before the menu's own Begin, so it stays the storage of the window with the cards,
  // even while the menu is the current window.
  ImGuiStorage* memory = ImGui::GetStateStorage();
  const ImGuiID x_key = ImGui::GetID("##friend-menu-x"), y_key = ImGui::GetID("##friend-menu-y");
  // Whose menu is open is kept once for the list: a second card's menu
  // replaces the first.
  ImGuiStorage* list = memory;
  // The owner is stored as a hash of the user id, and 0 stands for no open menu.
  const ImGuiID me = ImHashStr(f.user.id.c_str());
  // A plain hash ignores the ID stack, so every card reads the same owner entry. The two position
  // keys come from GetID under the card's PushID and are separate for each friend.
  const ImGuiID list_owner = ImHashStr("friend-menu-owner");
  // Opening waits for the release while closing looks for a press, so the click that opens a menu
  // cannot also close it in the same frame. A right press on another card closes this menu, and
  // its release opens the other one.
  if (card.hovered && ImGui::IsMouseReleased(ImGuiMouseButton_Right)) {
    list->SetInt(list_owner, static_cast<int>(me));
    memory->SetFloat(x_key, ImGui::GetIO().MousePos.x);
    memory->SetFloat(y_key, ImGui::GetIO().MousePos.y);
  }
  // Every card but the owner leaves here, which keeps the fixed window name below in use by one
  // card at a time.
  if (static_cast<ImGuiID>(list->GetInt(list_owner, 0)) != me) return false;
  bool chosen = false, close = false;
  // The position saved at the release is used, so the menu stays put while the pointer moves to
  // its buttons.
  ImGui::SetNextWindowPos({memory->GetFloat(x_key), memory->GetFloat(y_key)});
  ImGui::Begin("##friend-menu", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoFocusOnAppearing);
  if (ImGui::Button("Message")) chosen = close = true;
  if (ImGui::Button("Unfriend")) {
    commands.push_back(sc::Unfriend{f.user.id});
    close = true;
  }
  if (ImGui::Button("Block")) {
    commands.push_back(sc::Block{{FriendTarget::Kind::UserId, f.user.id}});
    close = true;
  }
  // Asked before End, because the hover test is about the current window. The flag keeps the menu
  // counted as hovered while a press holds one of its buttons active. A press on the owner's card
  // is not elsewhere either.
  const bool elsewhere = (ImGui::IsMouseClicked(ImGuiMouseButton_Left) || ImGui::IsMouseClicked(ImGuiMouseButton_Right)) &&
                         !ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) && !card.hovered;
  ImGui::End();
  if (close || elsewhere) list->SetInt(list_owner, 0);
  return chosen;
}

// True when the friend was chosen.
bool friend_card(bool dark, const SocialState& social, const Friend& f, std::vector<SocialCommand>& commands) {
  const LauncherPalette& p = launcher_palette(dark);
  const bool marked = social.open_peer && *social.open_peer == f.user.id;
  const std::uint32_t unread = unread_for(social.conversations, f.user.id);
  const FriendStatus status = friend_status(f.presence);
  const Rgba tone = status.tone == StatusTone::Online    ? p.accent
                    : status.tone == StatusTone::Playing ? p.green
                                                         : p.ink_dim;
  // Scopes the card's height, click area and menu position to this friend. Without it all cards
  // would share one set of ids.
  ImGui::PushID(f.user.id.c_str());
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  // The whole card takes the click: a button under the frame's content,
  // as tall as the card, sized from the last frame's height.
  const ImGuiID height_id = ImGui::GetID("card-height");
  ImGuiStorage* storage = ImGui::GetStateStorage();
  // The first frame has no measured height and uses 52. If the content turns out taller, the click
  // area catches up in the next frame.
  const float height = storage->GetFloat(height_id, 52);
  bool chosen = false;
  // The click area goes in first and the cursor then returns to `at`, so the frame is laid over it
  // rather than under it.
  const ui::Response r = ui::interact(ImGui::GetID("friend-card"), {width, height}, {.click = true});
  if (r.hovered) ui::request_cursor(ui::CursorKind::Pointer);
  chosen = r.clicked;
  ImGui::SetCursorScreenPos(at);
  {
    InsetFrame frame({12, 8, 12, 8}, card(dark, marked));
    ImGui::BeginGroup();
    text_line(f.user.display_name, 14, 2, p.ink);
    if (unread > 0) {
      ImGui::SameLine();
      text_line(std::to_string(unread) + " new", 12, 0, p.ink);
    }
    text_line(status.text, 12, 0, tone);
    ImGui::EndGroup();
    // Closing the frame by hand yields its final rectangle, whose height sizes the click area of
    // the next frame.
    const ui::Rect rect = frame.close();
    storage->SetFloat(height_id, rect.height());
  }
  // Runs after the frame's scope has ended but still inside PushID, which its position keys depend
  // on. "Message" counts as choosing the card.
  if (friend_menu(r, f, commands)) chosen = true;
  ImGui::PopID();
  return chosen;
}

}  // namespace

void friends_header(bool dark, const SocialState& social) {
  const LauncherPalette& p = launcher_palette(dark);
  ImGui::BeginGroup();
  text_line("Friends", 20, 2, p.ink);
  ImGui::EndGroup();
  ImGui::SameLine(0, 8);
  ImGui::BeginGroup();
  if (social.loaded)
    text_line(std::to_string(online_count(social.friends)) + " online of " + std::to_string(social.friends.size()), 13, 0,
         p.ink_muted);
  else
    text_line("Loading", 13, 0, p.ink_muted);
  ImGui::EndGroup();
  // Before the first load "Loading" already says enough, so the lost connection is named only
  // afterwards.
  if (social.loaded && !social.connected) {
    ImGui::SameLine();
    ImGui::BeginGroup();
    text_line("Reconnecting", 12, 0, p.ink_dim);
    ImGui::EndGroup();
  }
}

void add_friend_row(bool dark, std::string& text, std::vector<SocialCommand>& commands) {
  const bool enter = themed_text_field(dark, text, "Handle or friend code", 200);
  // Parsed again in every frame, so the button follows the text as it is typed.
  const std::optional<FriendTarget> target = parse_friend_target(text);
  ImGui::SameLine();
  const bool clicked =
      themed_button(dark, {.label = "Add Friend", .height = 32, .enabled = target.has_value(),
                           .variant = ButtonVariant::Primary})
          .clicked;
  // Enter does not pass through the button's enabled state, so the target is tested here again.
  // Text that names no target stays in the box to be corrected.
  if ((clicked || enter) && target) {
    commands.push_back(sc::SendRequest{*target});
    text.clear();
  }
}

void friends_page(bool dark, SocialState& social, std::vector<SocialCommand>& commands, std::string& message) {
  const LauncherPalette& p = launcher_palette(dark);
  if (!social.incoming.empty()) {
    section_heading(dark, "Requests (" + std::to_string(social.incoming.size()) + ")");
    for (const Request& r : social.incoming) {
      // Each card has buttons with the same labels, so the user id gives each one its own ID
      // scope.
      ImGui::PushID(r.user.id.c_str());
      incoming_card(dark, r, commands);
      ImGui::PopID();
      add_space(4);
    }
  }
  if (!social.outgoing.empty()) {
    section_heading(dark, "Sent (" + std::to_string(social.outgoing.size()) + ")");
    for (const Request& r : social.outgoing) {
      ImGui::PushID(r.user.id.c_str());
      outgoing_card(dark, r, commands);
      ImGui::PopID();
      add_space(4);
    }
  }
  section_heading(dark, "Friends");
  if (social.loaded && social.friends.empty()) plain_label("No friends yet", p.ink_dim);
  // Points into social.friends, which stays unchanged during the loop because the cards only queue
  // commands.
  const std::string* chosen = nullptr;
  for (const Friend& f : social.friends) {
    unless_hidden(ImHashStr(f.user.id.c_str()), [&] {
      if (friend_card(dark, social, f, commands)) chosen = &f.user.id;
    });
    add_space(4);
  }
  // Applied after the loop, so all cards of this frame are drawn with the same open conversation.
  if (chosen) {
    const std::string peer = *chosen;
    // The draft is shared by all conversations. Left in place, a text begun for one friend could
    // be sent to the next.
    message.clear();
    commands.push_back(sc::LoadDm{peer});
    social.open_peer = peer;
  }
}

void friends_column(bool dark, SocialState& social, const FriendInput& input, std::vector<SocialCommand>& commands) {
  add_friend_row(dark, input.add_friend, commands);
  // Only the lists scroll; the row above stays in view. The child also owns the storage with the
  // friends' heights and the menu's owner.
  ImGui::BeginChild("friends-list", {0, 0}, false);
  friends_page(dark, social, commands, input.message);
  ImGui::EndChild();
}

void conversation_view(bool dark, SocialState& social, const FriendInput& input,
                       std::vector<SocialCommand>& commands) {
  const LauncherPalette& p = launcher_palette(dark);
  if (!social.open_peer) {
    plain_label("No conversation open", p.ink_dim);
    return;
  }
  const std::string peer = *social.open_peer;
  const std::string name = friend_name(social.friends, peer);
  text_line(name, 14, 2, p.ink);
  add_space(8);
  // The peer is part of the child's name, so each conversation keeps its own scroll position and
  // its own "fresh" mark.
  const std::string scroll_id = "conversation-" + peer;
  // Leaves 48 for the gap and the composer below: 600 available gives a list of 552. With 100
  // available the list still gets 80 rather than 52.
  ImGui::BeginChild(scroll_id.c_str(), {0, std::max(ImGui::GetContentRegionAvail().y - 48, 80.0f)}, false);
  message_list(dark, social, peer, name);
  // Kept at the bottom while it was there, so new lines show.
  if (ui::scrolled_to_end() || ImGui::GetStateStorage()->GetBool(ImGui::GetID("fresh"), true))
    ui::scroll_to_end();
  // The mark reads as true until it is first stored, so a conversation opens at its end once. From
  // then on it follows new lines only while it is scrolled to the end.
  ImGui::GetStateStorage()->SetBool(ImGui::GetID("fresh"), false);
  ImGui::EndChild();
  add_space(8);
  compose_row(dark, input.message, commands, peer);
}

void friends_split_view(bool dark, SocialState& social, const FriendInput& input,
                        std::vector<SocialCommand>& commands) {
  // Read before the first child is drawn, since drawing it moves the cursor and the second column
  // must get the same height.
  const float height = ImGui::GetContentRegionAvail().y;
  ImGui::BeginChild("friends-column", {340, height}, false);
  friends_column(dark, social, input, commands);
  ImGui::EndChild();
  ImGui::SameLine(0, 16);
  ImGui::BeginChild("conversation-column", {0, height}, false);
  conversation_view(dark, social, input, commands);
  ImGui::EndChild();
}

void message_list(bool dark, const SocialState& social, const std::string& peer, const std::string& friend_name) {
  const LauncherPalette& p = launcher_palette(dark);
  const auto found = social.messages.find(peer);
  if (found == social.messages.end()) {
    plain_label("Loading", p.ink_dim);
    return;
  }
  if (found->second.empty()) {
    plain_label("No messages", p.ink_dim);
    return;
  }
  // Part of each row's key: when the column goes from 400 to 300 wide, the keys change, no height
  // is found and each row is drawn and measured again.
  const float width = ImGui::GetContentRegionAvail().x;
  for (std::size_t i = 0; i < found->second.size(); ++i) {
    // The index seeds the hash of the message id, so two rows with equal ids still keep separate
    // heights.
    const ChatMsg& m = found->second[i];
    // A wrapped line's height depends on the width it was wrapped to.
    const ImGuiID key = ImHashData(&width, sizeof width, ImHashStr(m.id.c_str(), 0, static_cast<ImGuiID>(i)));
    unless_hidden(key, [&] {
      const bool theirs = m.from.id == peer;
      ui::RichText row;
      row.append(theirs ? friend_name : "You",
                 {.family = ui::FontFamily::FiraSemibold, .size = 13, .colour = theirs ? p.ink : p.ink_muted});
      row.append("  ", {.size = 13, .colour = p.ink});
      row.append(m.text, {.size = 13, .colour = p.ink});
      text_label(row);
    });
    add_space(4);
  }
}

void compose_row(bool dark, std::string& text, std::vector<SocialCommand>& commands, const std::string& peer) {
  // Keeps 100 free for the Send button: 500 available gives a field of 400, while 200 gives the
  // minimum of 120.
  const bool enter = themed_text_field(dark, text, "Message", std::max(ImGui::GetContentRegionAvail().x - 100, 120.0f));
  // A copy of its own, so clearing the text below does not touch what is sent.
  const std::string trimmed(trim_white_space(text));
  ImGui::SameLine();
  const bool clicked = themed_button(dark, {.label = "Send", .height = 32, .enabled = !trimmed.empty(),
                                            .variant = ButtonVariant::Primary})
                           .clicked;
  // Enter on blank text sends nothing and leaves the text as it is.
  if ((clicked || enter) && !trimmed.empty()) {
    commands.push_back(sc::SendDm{peer, trimmed});
    text.clear();
  }
}

}  // namespace hv::player

#include "editor/agent_panel/composer.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "editor/agent_panel/change_review.h"
#include "editor/agent_panel/message_list.h"
#include "editor/agent_panel/panel_draw.h"
#include "editor/agent_panel/turn_header.h"
#include "editor/chat/chat_session.h"
#include "editor/values/file_kind.h"
#include "platform/text/utf8.h"
#include "platform/text/white_space.h"
#include "ui/kit/kit.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/chips.h"
#include "ui/widgets/frame_pieces.h"
#include "ui/widgets/text_field.h"
#include "ui/widgets/text_layout.h"

namespace hv::editor {
namespace {

constexpr std::string_view kFieldKey = "halvern-agent composer field";
constexpr std::string_view kFocusKey = "halvern-agent composer focus";
constexpr std::string_view kBottomKey = "halvern-agent bottom block";
constexpr std::string_view kSentKey = "halvern-agent sent";
constexpr float kButton = 30;

ImGuiID memory_id(std::string_view key) { return ImHashStr(key.data(), key.size(), 0); }

bool pressed_now(ImGuiKey key) {
  const int index = ImGui::GetKeyIndex(key);
  return index >= 0 && ImGui::IsKeyPressed(index, true);
}
// The press stays down for the toolkit but no longer reads as pressed.
void swallow(ImGuiKey key) {
  ImGuiIO& io = ImGui::GetIO();
  const int index = ImGui::GetKeyIndex(key);
  if (index >= 0 && index < IM_ARRAYSIZE(io.KeysDownDuration)) io.KeysDownDuration[index] = 1e-4f;
  // Enter is also the keyboard navigation's "input" press, which a text
  // field takes as done and lets go of the keyboard.
  if (key == ImGuiKey_Enter || key == ImGuiKey_KeyPadEnter) io.NavInputsDownDuration[ImGuiNavInput_Input] = 1e-4f;
}

// Before the field draws, with the field holding the keyboard: Enter
// without Shift is taken (sending when there is something to send), a
// large paste is taken as an attachment, and Escape is kept from the field,
// which would put back the text it had when it took the keyboard: the
// answer is whether the field lets go of the keyboard once it has taken
// this frame's typing. While a turn runs, Escape is the header's Stop and
// nothing else: the field keeps the keyboard, so that what is typed next
// goes on into it rather than to the scene's shortcuts.
bool take_composer_keys(const ChatSession& chat, PanelActions& actions) {
  const ImGuiIO& io = ImGui::GetIO();
  const bool escape = escape_pressed();
  if (escape) swallow(ImGuiKey_Escape);
  bool enter = false;
  if (!io.KeyShift) {
    for (ImGuiKey key : {ImGuiKey_Enter, ImGuiKey_KeyPadEnter}) {
      if (!pressed_now(key)) continue;
      swallow(key);
      enter = true;
    }
  }
  const bool paste_chord = (io.KeyCtrl && !io.KeyShift && !io.KeyAlt && pressed_now(ImGuiKey_V)) ||
                           (io.KeyShift && !io.KeyCtrl && !io.KeyAlt && pressed_now(ImGuiKey_Insert));
  if (paste_chord) {
    const char* clipboard = ImGui::GetClipboardText();
    std::string text = clipboard ? clipboard : "";
    if (paste_becomes_attachment(text)) {
      swallow(ImGuiKey_V);
      swallow(ImGuiKey_Insert);
      actions.push_back(PanelAction::with_text(PanelTag::AttachPastedText, std::move(text)));
    }
  }
  if (enter && composer_sendable(chat)) actions.push_back(PanelAction::plain(PanelTag::Send));
  return escape && !chat.turn_running;
}

float chip_width(bool icon, std::string_view text, std::string_view detail, bool removable) {
  float w = panel_text_size(text, body_font(12)).x + 16;
  if (icon) w += 18;
  if (!detail.empty()) w += panel_text_size(detail, body_font(11.5f)).x + 6;
  if (removable) w += 16;
  return w;
}

struct ChipItem {
  ui::ChipIcon icon;
  std::string label, detail;
  PanelAction remove;
};

char32_t attachment_glyph(const Attachment& a) {
  if (a.kind != Attachment::Kind::File) return 0xE873;
  switch (file_kind_for_path(a.path)) {
    case FileKind::Model: return 0xEFC9;
    case FileKind::Image: return 0xE3F4;
    case FileKind::Audio: return 0xEB82;
    default: return 0xE873;
  }
}

std::vector<ChipItem> chip_items(const ChatSession& chat, const std::optional<SelectionChip>& chip) {
  std::vector<ChipItem> items;
  if (chip) {
    PanelAction leave = PanelAction::plain(PanelTag::LeaveOutSelection);
    leave.entity = chip->id;
    items.push_back({{chip->icon, ui::IconStyle::Outlined}, chip->name, {}, leave});
  }
  for (std::size_t i = 0; i < chat.attachments.size(); ++i) {
    const Attachment& a = chat.attachments[i];
    std::string detail;
    if (a.kind == Attachment::Kind::File) {
      std::error_code ec;
      const std::uintmax_t size = std::filesystem::file_size(a.path, ec);
      if (!ec) detail = size_text(size);
    } else {
      detail = std::to_string(text_lines(a.text).size()) + " lines";
    }
    items.push_back({{ui::icon_glyph(attachment_glyph(a)), ui::IconStyle::Outlined}, attachment_display_name(a),
                     detail, PanelAction::at(PanelTag::RemoveAttachment, i)});
  }
  return items;
}

void draw_chips(const std::vector<ChipItem>& items, float width, PanelActions& actions) {
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  float x = origin.x, y = origin.y;
  constexpr float kChipHeight = 24, kGap = 4;
  ImGui::BeginGroup();
  for (std::size_t i = 0; i < items.size(); ++i) {
    const ChipItem& item = items[i];
    const float w = chip_width(!item.icon.glyph.empty(), item.label, item.detail, true);
    if (x > origin.x && x + w > origin.x + width) {
      x = origin.x;
      y += kChipHeight + kGap;
    }
    ImGui::SetCursorScreenPos({x, y});
    ImGui::PushID(static_cast<int>(i));
    if (ui::attachment_chip(item.icon, item.label, item.detail, true).removed) actions.push_back(item.remove);
    ImGui::PopID();
    x += w + kGap;
  }
  ImGui::SetCursorScreenPos({origin.x, y});
  ImGui::Dummy({width, kChipHeight});
  ImGui::EndGroup();
}

ui::Response icon_button(char32_t glyph, std::string_view tooltip) {
  return ui::text_icon_button(
      {.glyph = ui::icon_glyph(glyph), .style = ui::IconStyle::Outlined, .tooltip = std::string(tooltip), .size = kButton});
}

void draw_button_row(const ui::Theme& theme, const ChatSession& chat, PanelActions& actions, float width,
                     const ConversationSlots& slots) {
  PanelRow row(width, kButton, 4);
  ImGui::SetCursorScreenPos(row.take_left({kButton, kButton}));
  const ui::Response plus = icon_button(0xE145, "Add File and Settings");
  if (plus.clicked && slots.menu_opened) slots.menu_opened();
  if (slots.settings_menu) slots.settings_menu(plus.rect);
  row.space(4);
  const ModelEntry entry = current_model_entry(chat.models, chat.model_index, chat.effort);
  row.label(entry.title, body_font(12), theme.muted);
  if (entry.detail) row.label(*entry.detail, body_font(12), theme.faint);
  if (chat.file_dialog) row.label("Choosing Files", body_font(12), theme.faint);

  const bool sendable = composer_sendable(chat);
  if (chat.turn_running) {
    ImGui::SetCursorScreenPos(row.take_right({kButton, kButton}));
    ImGui::PushID("stop");
    // As Escape's Stop, the field keeps the keyboard for the next message.
    if (icon_button(0xE047, "Stop").clicked) {
      actions.push_back(PanelAction::plain(PanelTag::Stop));
      focus_composer_field();
    }
    ImGui::PopID();
  }
  if (!chat.turn_running || sendable) {
    ImGui::SetCursorScreenPos(row.take_right({kButton, kButton}));
    ImGui::PushID("send");
    ImGui::BeginDisabled(!sendable);
    if (icon_button(0xE5D8, "Send").clicked && sendable) actions.push_back(PanelAction::plain(PanelTag::Send));
    ImGui::EndDisabled();
    ImGui::PopID();
  }
}

}  // namespace

bool composer_sendable(const ChatSession& chat) {
  return !trim_white_space(chat.composer).empty() || !chat.attachments.empty();
}


bool paste_becomes_attachment(std::string_view text) {
  return count_chars(text) > kPasteChars || text_lines(text).size() > kPasteLines;
}


void focus_composer_field() {
  ui::set_kit_memory<int>(memory_id(kFocusKey), ImGui::GetFrameCount());
  ui::hold_typing_for_field();
}

std::optional<unsigned> composer_field_id() {
  if (const ImGuiID* id = ui::kit_memory<ImGuiID>(memory_id(kFieldKey))) return *id;
  return std::nullopt;
}

void draw_composer(const ui::Theme& theme, const ChatSession& chat, const std::optional<SelectionChip>& chip,
                   PanelActions& actions, float width, const ConversationSlots& slots) {
  const std::optional<unsigned> field = composer_field_id();
  const bool focused = field && ImGui::GetActiveID() == *field && *field != 0;
  // The session's text changed since the field last drew (a message went
  // out, queued ones came back): the field keeps the keyboard and shows it,
  // rather than write its own copy back over it, so typing that follows at
  // once lands in it.
  std::string& text = const_cast<ChatSession&>(chat).composer;
  if (focused) ui::replace_text_of_active_field(*field, text);
  const bool let_go = focused && take_composer_keys(chat, actions);
  const ImVec2 box_min = ImGui::GetCursorScreenPos();
  {
    PanelFrame frame(width, {.fill = theme.field_bg,
                             .border = focused ? theme.faint : theme.field_border,
                             .radius = 3,
                             .left = 8,
                             .right = 4,
                             .top = 8,
                             .bottom = 4});
    const std::vector<ChipItem> items = chip_items(chat, chip);
    if (!items.empty()) {
      draw_chips(items, frame.inner(), actions);
      add_space(4);
    }
    // The field edits the session's text in place: the only change made
    // while drawing, as the composer's own buffer.
    // Asked for in this frame or the one before (Ctrl+L opened the tab).
    if (const int* asked = ui::kit_memory<int>(memory_id(kFocusKey)); asked && *asked >= ImGui::GetFrameCount() - 1) {
      if (!focused) ImGui::SetKeyboardFocusHere();
      ui::set_kit_memory<int>(memory_id(kFocusKey), -2);
    }
    const ui::TextFieldResponse edit = ui::text_field(
        text, {.width = frame.inner(), .hint = "Message", .id_text = "halvern-agent-input", .rows = 3, .frameless = true});
    ui::set_kit_memory<ImGuiID>(memory_id(kFieldKey), edit.response.id);
    if (let_go) ui::release_keyboard();
    add_space(4);
    draw_button_row(theme, chat, actions, frame.inner(), slots);
  }
  // The box is one field to a person: a press in it beside the text, its
  // chips and its buttons gives the message field the keyboard.
  const ImVec2 box_max{box_min.x + width, ImGui::GetCursorScreenPos().y};
  if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !ImGui::IsAnyItemHovered() &&
      ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows) && ImGui::IsMouseHoveringRect(box_min, box_max))
    ui::give_keyboard_to_field("halvern-agent-input");
  add_space(4);
  if (slots.usage) slots.usage(width);
}

void draw_conversation(const ui::Theme& theme, const ChatSession& chat, const std::optional<SelectionChip>& chip,
                       PanelActions& actions, const ConversationSlots& slots) {
  const float width = ImGui::GetContentRegionAvail().x;
  if (slots.header) slots.header(width);
  add_space(8);
  const ImGuiID bottom_id = memory_id(kBottomKey);
  const float* remembered = ui::kit_memory<float>(bottom_id);
  const float bottom = remembered ? *remembered : kBottomBlockGuess;
  const float height = std::max(kTranscriptLeast, ImGui::GetContentRegionAvail().y - bottom - 8);
  ImGui::BeginChild("halvern-agent-transcript", {width, height}, false, ImGuiWindowFlags_NoBackground);
  // The transcript follows a reply as it streams in while its end is in
  // view, and a message sent brings the end back into view.
  const ImGuiID sent_id = memory_id(kSentKey);
  const bool* sent = ui::kit_memory<bool>(sent_id);
  const bool follow = ui::scrolled_to_end() || (sent && *sent);
  const float inner = ImGui::GetContentRegionAvail().x;
  draw_message_list(theme, chat, actions, inner);
  if (!chat.changes.empty()) {
    add_space(12);
    draw_change_review(theme, chat, actions, inner);
  }
  add_space(8);
  if (follow) ui::scroll_to_end();
  ImGui::EndChild();
  add_space(8);
  const float top = ImGui::GetCursorScreenPos().y;
  if (slots.above_composer) slots.above_composer(width);
  draw_composer(theme, chat, chip, actions, width, slots);
  ui::set_kit_memory<float>(bottom_id, ImGui::GetCursorScreenPos().y - top);
  ui::set_kit_memory<bool>(sent_id, std::ranges::any_of(actions, [](const PanelAction& a) {
    return a.tag == PanelTag::Send;
  }));
}

}  // namespace hv::editor

/*
 * Draws the chat once a frame and hands back a message in the frame the player sends one.
 * draw_chat_window first settles whether the typing field is open, then lays out the newest lines
 * in a child area and, when open, the field below them. What has to last between frames sits in
 * the caller's ChatInput, so the same object must be passed each frame. Text is limited while it
 * is edited, then cleaned and limited again when it is sent.
 */
#include "shell/ui_root/chat_window.h"

#include <algorithm>
#include <imgui_internal.h>

#include "platform/text/utf8.h"
#include "platform/text/white_space.h"
#include "ui/kit/kit.h"
#include "ui/widgets/text_layout.h"

namespace hv::shell {

namespace {

constexpr float kChatWidth = 360;
// Room for 200 characters of up to four bytes and the terminator.
constexpr size_t kChatBufferBytes = kChatMessageChars * 4 + 1;

bool is_control(char32_t c) { return c <= 31 || (c >= 127 && c <= 159); }

// Keeps the field at 200 characters, pasted text included.
int limit_chat_field(ImGuiInputTextCallbackData* data) {
  // The walk counts characters, not bytes. A zero length from decode_utf8 still moves one byte on,
  // so the loop also ends on malformed text.
  const std::string_view text(data->Buf, static_cast<size_t>(data->BufTextLen));
  size_t chars = 0;
  for (size_t i = 0; i < text.size();) {
    char32_t cp;
    const size_t n = decode_utf8(text, i, cp);
    // The 201st character is cut from its first byte to the end of the text, so the cut never
    // splits a character.
    if (++chars > kChatMessageChars) {
      data->DeleteChars(static_cast<int>(i), data->BufTextLen - static_cast<int>(i));
      break;
    }
    i += n ? n : 1;
  }
  return 0;
}

bool slash_typed() {
  const ImGuiIO& io = ImGui::GetIO();
  for (ImWchar c : io.InputQueueCharacters)
    if (c == '/') return true;
  return false;
}

// Key repeat is off, so a key held down counts once.
bool key_pressed(ImGuiKey key) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), false); }

float chat_rows_height(const std::vector<ChatLine>& lines, size_t first) {
  const ui::KitFont regular = ui::kit_font(ui::FontFamily::Proportional, 13);
  float height = 0;
  for (size_t i = first; i < lines.size(); ++i) {
    // The two spaces take the part of the gap SameLine leaves after the sender, so this is an
    // estimate of the height draw_chat_lines will need.
    const std::string row = lines[i].sender.empty() ? lines[i].text : lines[i].sender + "  " + lines[i].text;
    height += regular.font->CalcTextSizeA(13, FLT_MAX, kChatWidth, row.c_str()).y + 2;
  }
  return height;
}

}  // namespace

std::string clean_chat_message(std::string_view typed) {
  std::vector<char32_t> kept;
  // The limit counts kept characters, so dropped control characters use none of it. Trimming comes
  // afterwards: ten spaces and then 200 letters give 190 letters.
  for (size_t i = 0; i < typed.size() && kept.size() < kChatMessageChars;) {
    char32_t cp;
    const size_t n = decode_utf8(typed, i, cp);
    i += n ? n : 1;
    // Each byte that cannot be decoded becomes one replacement character instead of vanishing.
    if (n == 0) cp = 0xFFFD;
    if (!is_control(cp)) kept.push_back(cp);
  }
  size_t begin = 0, end = kept.size();
  while (begin < end && is_white_space(kept[begin])) ++begin;
  while (end > begin && is_white_space(kept[end - 1])) --end;
  std::string out;
  for (size_t i = begin; i < end; ++i) append_utf8(out, kept[i]);
  return out;
}

void draw_chat_lines(const std::vector<ChatLine>& lines, size_t first, ui::Rgba name, ui::Rgba notice) {
  ImFont* semibold = ui::kit_font(ui::FontFamily::FiraSemibold, 13).font;
  ImFont* regular = ui::kit_font(ui::FontFamily::Proportional, 13).font;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {6, ImGui::GetStyle().ItemSpacing.y});
  for (size_t i = std::min(first, lines.size()); i < lines.size(); ++i) {
    const ChatLine& line = lines[i];
    ImGui::PushID(static_cast<int>(i));
    if (!line.sender.empty()) {
      ImGui::PushFont(semibold);
      ImGui::PushStyleColor(ImGuiCol_Text, ui::col32(name));
      ImGui::TextUnformatted(line.sender.c_str());
      ImGui::PopStyleColor();
      ImGui::PopFont();
      ImGui::SameLine();
    }
    ImGui::PushFont(regular);
    ImGui::PushStyleColor(ImGuiCol_Text, ui::col32(line.sender.empty() ? notice : name));
    ImGui::PushTextWrapPos(0);
    ImGui::TextUnformatted(line.text.c_str());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    ImGui::PopFont();
    ImGui::PopID();
  }
  ImGui::PopStyleVar();
}

std::optional<std::string> draw_chat_window(const std::vector<ChatLine>& lines, bool chat_enabled, ChatInput& input) {
  if (!chat_enabled) {
    input.open = false;
    return std::nullopt;
  }
  ImGuiContext& g = *ImGui::GetCurrentContext();
  // A slash opens the chat only while no other item is active and no field wants text. The focus
  // flag is used up by the first frame that draws the field.
  if (!input.open && g.ActiveId == 0 && !g.IO.WantTextInput && slash_typed()) input.open = input.focus = true;
  // Escape is handled before the field is drawn, so the text is gone and the sending code below is
  // not reached.
  if (input.open && key_pressed(ImGuiKey_Escape)) {
    input.open = false;
    input.text.clear();
  }
  if (lines.empty() && !input.open) return std::nullopt;

  const ui::Theme t = ui::ui_theme();
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos({vp->Pos.x + 12, vp->Pos.y + 12});
  ImGui::SetNextWindowSizeConstraints({kChatWidth + 16, 0}, {kChatWidth + 16, vp->Size.y - 24});
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ui::premultiplied_col32(ui::faded(t.base, 0.88f)));
  ImGui::PushStyleColor(ImGuiCol_Border, ui::col32(t.border));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 4);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {8, 8});
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {8, 2});
  ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                           ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoFocusOnAppearing;
  if (!input.open) flags |= ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoNav;
  ImGui::Begin("##halvern-chat", nullptr, flags);
  ui::float_in_front();

  const size_t keep = input.open ? 50 : 6;
  const size_t first = lines.size() > keep ? lines.size() - keep : 0;
  const float cap = input.open ? 240.0f : 140.0f;
  const float height = std::min(chat_rows_height(lines, first), cap);
  // ImGui reads a child height of 0 as all the space that is left, so an empty list must make no
  // child.
  if (height > 0) {
    ImGui::BeginChild("##halvern-chat-lines", {kChatWidth, height}, false,
                      input.open ? 0 : ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoScrollbar);
    draw_chat_lines(lines, first, t.text, t.muted);
    // The newest line stays in view.
    ImGui::SetScrollHereY(1.0f);
    ImGui::EndChild();
  }

  std::optional<std::string> message;
  if (input.open) {
    char buffer[kChatBufferBytes];
    const size_t n = std::min(input.text.size(), kChatBufferBytes - 1);
    input.text.copy(buffer, n);
    // std::string::copy writes no terminator, so it is added here.
    buffer[n] = 0;
    const bool focus_now = input.focus;
    if (focus_now) {
      ImGui::SetKeyboardFocusHere();
      input.focus = false;
    }
    ImGui::SetNextItemWidth(kChatWidth);
    ImGui::InputText("##halvern-chat-field", buffer, sizeof buffer, ImGuiInputTextFlags_CallbackEdit,
                     limit_chat_field);
    input.text = buffer;
    // However the field loses the keyboard, the chat closes and its text is cleared, but only
    // Enter sends. The frame that asks for focus is left out of this test.
    if (!focus_now && ImGui::IsItemDeactivated()) {
      if (key_pressed(ImGuiKey_Enter) || key_pressed(ImGuiKey_KeyPadEnter)) {
        std::string cleaned = clean_chat_message(input.text);
        if (!cleaned.empty()) message = std::move(cleaned);
      }
      input.text.clear();
      input.open = false;
    }
  }
  ImGui::End();
  ImGui::PopStyleVar(4);
  ImGui::PopStyleColor(2);
  return message;
}

}  // namespace hv::shell

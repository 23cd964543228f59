#include "player/hearth/launcher_text.h"

#include <algorithm>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include "player/hearth/launcher_palette.h"

namespace hv::player {

ui::FontFamily weight_family(std::uint8_t weight) {
  if (weight == 0) return ui::FontFamily::Proportional;
  return weight == 1 ? ui::FontFamily::FiraMedium : ui::FontFamily::FiraSemibold;
}

ui::RichText styled_text(std::string_view text, float size, std::uint8_t weight, ui::Rgba colour) {
  ui::RichText run;
  const ui::RichFormat format{.family = weight_family(weight), .size = size, .colour = colour};
  // An empty text keeps its size and colour in a run of its own.
  if (text.empty())
    run.runs.push_back({0, 0, format});
  else
    run.append(text, format);
  return run;
}

void text_label(const ui::RichText& run) {
  (void)ui::rich_label(ui::layout_rich_text(run, std::max(ImGui::GetContentRegionAvail().x, 1.0f)));
}

void text_line(std::string_view text, float size, std::uint8_t weight, ui::Rgba colour) {
  text_label(styled_text(text, size, weight, colour));
}

void add_space(float points) { ImGui::Dummy({0, points}); }

void plain_label(std::string_view text, ui::Rgba colour) { text_label(styled_text(text, 12, 0, colour)); }

void caption_label(bool dark, std::string_view text) {
  text_label(styled_text(text, 12, 1, launcher_palette(dark).ink_muted));
  add_space(4);
}

void section_heading(bool dark, std::string_view text) {
  add_space(12);
  text_label(styled_text(text, 14, 2, launcher_palette(dark).ink));
  add_space(4);
}

namespace {

int grow_text(ImGuiInputTextCallbackData* data) {
  if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
    auto* text = static_cast<std::string*>(data->UserData);
    text->resize(static_cast<std::size_t>(data->BufTextLen));
    data->Buf = text->data();
  }
  return 0;
}

}  // namespace

void frameless_text_edit(std::string& text, const FramelessEdit& edit) {
  ImGui::PushFont(ui::kit_font(edit.family, edit.size).font);
  ImGui::PushStyleColor(ImGuiCol_Text, paint_colour(edit.ink));
  ImGui::PushStyleColor(ImGuiCol_TextDisabled, paint_colour(edit.hint_ink));
  for (ImGuiCol c : {ImGuiCol_FrameBg, ImGuiCol_FrameBgHovered, ImGuiCol_FrameBgActive})
    ImGui::PushStyleColor(c, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {0, std::max((edit.height - ImGui::GetFontSize()) * 0.5f, 0.0f)});
  ImGui::PushID(edit.scope);
  ImGui::SetNextItemWidth(std::max(edit.width, 1.0f));
  ImGui::InputTextWithHint(edit.label.c_str(), edit.hint.c_str(), &text,
                           edit.masked ? ImGuiInputTextFlags_Password : ImGuiInputTextFlags_None);
  ImGui::PopID();
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor(5);
  ImGui::PopFont();
}

unsigned int frameless_edit_id(const char* scope, const std::string& label) {
  ImGui::PushID(scope);
  const ImGuiID id = ImGui::GetID(label.c_str());
  ImGui::PopID();
  return id;
}

bool themed_text_field(bool dark, std::string& text, std::string_view hint, float width) {
  const LauncherPalette& p = launcher_palette(dark);
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImVec2 origin = window->DC.CursorPos;
  const ImRect frame(origin, {origin.x + width + 16, origin.y + 32});
  ImDrawList* painter = window->DrawList;
  painter->AddRectFilled(frame.Min, frame.Max, paint_colour(dark ? Rgba{13, 21, 33, 255} : Rgba{255, 255, 255, 255}),
                         6);
  painter->AddRect(frame.Min, frame.Max, paint_colour(dark ? Rgba{80, 94, 107, 107} : Rgba{5, 20, 40, 128}), 6, 0, 1);

  const ui::KitFont font = ui::kit_font(ui::FontFamily::Proportional, 13);
  const std::string hint_text(hint);
  // Its place names it, so fields side by side keep their own text state.
  ImGui::PushID(static_cast<int>(ui::position_id("themed-field")));
  ImGui::PushFont(font.font);
  ImGui::PushStyleColor(ImGuiCol_Text, paint_colour(p.ink));
  ImGui::PushStyleColor(ImGuiCol_TextDisabled, paint_colour(p.ink_dim));
  ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {0, (30 - ImGui::GetFontSize()) * 0.5f});
  window->DC.CursorPos = {origin.x + 8, origin.y + 1};
  if (text.capacity() == 0) text.reserve(16);
  ImGui::InputTextEx("##themed", hint_text.c_str(), text.data(), static_cast<int>(text.capacity()) + 1, {width, 30},
                     ImGuiInputTextFlags_CallbackResize, grow_text, &text);
  const bool left = ImGui::IsItemDeactivated();
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor(3);
  ImGui::PopFont();
  ImGui::PopID();
  window->DC.CursorPos = origin;
  ImGui::ItemSize(frame.GetSize());
  return left && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false);
}

}  // namespace hv::player

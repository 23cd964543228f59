/*
 * Draws the settings card from top to bottom, with or without a session deciding which parts
 * appear. A changed choice goes straight into the preferences and raises `prefs_changed`; nothing
 * is saved here, so the caller has to act on that flag. Signing in is likewise only asked for,
 * through the list of requests. Signed out, the content filter appears as a locked row without
 * controls, and the theme choice is left out.
 */
#include "player/pages/settings_card.h"

#include <imgui.h>

#include "platform/text/utf8.h"
#include "player/hearth/inset_frame.h"
#include "player/hearth/launcher_palette.h"
#include "player/hearth/launcher_text.h"
#include "player/hearth/themed_button.h"
#include "ui/widgets/text_layout.h"

namespace hv::player {

namespace {

constexpr std::string_view kVersion = "0.1.0";

// `label` is what the user reads; `value` is what is stored as the preference and compared with
// it.
struct Band {
  std::string_view label, value;
};
constexpr Band kBands[] = {{"13+ Teen", "13+"}, {"16+ Older teen", "16+"}, {"18+ Mature", "18+"}};

void section_title(bool dark, std::string_view text) {
  text_line(text, 14, 2, launcher_palette(dark).ink);
  add_space(6);
}

void engine_tab_row(bool dark, const SettingsInputs& in) {
  const LauncherPalette& p = launcher_palette(dark);
  // Reserves the tile's 40 by 40 points and gives its rectangle; its click is not asked for.
  const ui::Response tile = ui::interact(ui::position_id("engine-tab-tile"), {40, 40}, {});
  ImDrawList* painter = ImGui::GetWindowDrawList();
  painter->AddRectFilled(tile.rect.min, tile.rect.max, paint_colour(p.control_fill), 14);
  const ImVec2 c = tile.rect.centre();
  ui::aligned_text(painter, c.x, c.y, ui::Align::Centre, ui::icon_glyph(0xEA3C),
                   ui::kit_font(ui::FontFamily::MaterialIconsOutlined, 18), paint_colour(p.accent));
  ImGui::SameLine(0, 8);
  ImGui::BeginGroup();
  text_line("Show Engine tab", 14, 2, p.ink);
  text_line("Adds Engine to the tab bar on this device.", 12.5f, 0, p.ink_muted);
  ImGui::EndGroup();
  ImGui::SameLine();
  const float box = ImGui::GetFrameHeight();
  // Puts the checkbox at the row's right end. The larger of the two positions is used, so in a
  // narrow window it follows the text instead of covering it.
  const float right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x - box;
  ImGui::SetCursorPosX(std::max(right, ImGui::GetCursorPosX()));
  // Centres the box on the 40 point tile: a box 20 high moves down by 10.
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + std::max((40 - box) / 2, 0.0f));
  // The checkbox edits `engine_tab_choice`, and the preference follows only in the frame the box
  // is toggled.
  if (ImGui::Checkbox("##show-engine-tab", &in.engine_tab_choice)) {
    in.prefs.show_engine_tab = in.engine_tab_choice;
    in.prefs_changed = true;
  }
}

void content_band_row(bool dark, const Band& band, bool adult, const SettingsInputs& in) {
  // Only the 18+ band depends on age; the others can be chosen in any session.
  const bool enabled = band.value != "18+" || adult;
  ImGui::BeginDisabled(!enabled);
  // The toolkit hides what follows "##" but uses it for the id. The width below is measured from
  // the plain label, so the row is only as wide as its text and the age hint fits beside it.
  const std::string label = std::string(band.label) + "##band";
  if (ImGui::Selectable(label.c_str(), band_selected(in.prefs.content_max, band.value), 0,
                        {ImGui::CalcTextSize(band.label.data(), band.label.data() + band.label.size()).x, 0})) {
    in.prefs.content_max = std::string(band.value);
    in.prefs_changed = true;
  }
  // Ended before the hint, so that the hint is not dimmed along with the band.
  ImGui::EndDisabled();
  if (!enabled) {
    ImGui::SameLine();
    text_line("Verify age to unlock", 12, 0, launcher_palette(dark).ink_dim);
  }
}

void theme_choice_row(const SettingsInputs& in) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {10, ImGui::GetStyle().ItemSpacing.y});
  // Sets the live choice and the stored theme name together, so the two stay in step.
  auto choice = [&](const char* label, bool dark_value) {
    if (ImGui::Selectable(label, in.dark_choice == dark_value, 0, {ImGui::CalcTextSize(label).x, 0})) {
      in.dark_choice = dark_value;
      in.prefs.theme = dark_value ? "dark" : "light";
      in.prefs_changed = true;
    }
  };
  choice("Dark", true);
  ImGui::SameLine();
  choice("Light", false);
  ImGui::PopStyleVar();
}

void locked_setting_card(bool dark, std::string_view title) {
  const LauncherPalette& p = launcher_palette(dark);
  // As wide as its row: the frame is measured around a group.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImDrawList* painter = ImGui::GetWindowDrawList();
  // The frame's size is known only after its content is laid out. The content goes into channel 1,
  // the background later into channel 0, and the merge puts channel 0 underneath.
  painter->ChannelsSplit(2);
  painter->ChannelsSetCurrent(1);
  ImGui::SetCursorScreenPos({at.x + 12, at.y + 10});
  ImGui::BeginGroup();
  ui::RichText lock;
  lock.append(ui::icon_glyph(0xE899), {.family = ui::FontFamily::MaterialIconsOutlined, .size = 16, .colour = p.ink_dim});
  text_label(lock);
  ImGui::EndGroup();
  ImGui::SameLine();
  ImGui::BeginGroup();
  text_line(title, 13, 2, p.ink_dim);
  ImGui::EndGroup();
  ImGui::SameLine();
  ImGui::BeginGroup();
  text_line("Sign in to change", 12, 0, p.ink_dim);
  ImGui::EndGroup();
  // The last group's corner gives the frame's right and bottom edges, so the sign-in text has to
  // stay last in the row.
  const ImVec2 end = ImGui::GetItemRectMax();
  painter->ChannelsSetCurrent(0);
  const ImVec2 max{end.x + 12, end.y + 10};
  painter->AddRectFilled(at, max, paint_colour(p.well_fill), 8);
  painter->AddRect(at, max, paint_colour(p.outline), 8, 0, 1);
  painter->ChannelsMerge();
  // Goes back to the start and reserves the whole frame as one item, so that what follows clears
  // its padding too.
  ImGui::SetCursorScreenPos(at);
  ImGui::Dummy({max.x - at.x, max.y - at.y});
}

}  // namespace

// Finds "18" anywhere in the text: "18+" counts as adult, "13-17" does not.
bool adult_band(std::string_view age_band) { return age_band.find("18") != std::string_view::npos; }

bool band_selected(std::string_view content_max, std::string_view band_value) {
  while (band_value.ends_with('+')) band_value.remove_suffix(1);
  // Compares without the trailing "+", so the band "16+" matches a stored "16" as well as "16+".
  // An empty preference selects no band.
  return content_max.starts_with(band_value);
}

std::string content_filter_note(std::string_view content_max) {
  return "Worlds above " + std::string(content_max) + " are hidden in Discover and Store.";
}

void settings_panel(bool dark, const SettingsInputs& in) {
  const LauncherPalette& p = launcher_palette(dark);
  InsetFrame card({16, 16, 16, 16}, card_look(dark), kCardItemSpacing);
  text_line("Settings", 16, 2, p.ink);
  add_space(12);
  section_title(dark, "Account & sign-in");
  if (in.session) {
    text_line("You are signed in on this PC.", 13, 0, p.ink_muted);
  } else {
    text_line("An account is required to play. Sign in from the window \u2014 Halvern Rire is 13+.", 13, 0, p.ink_muted);
    add_space(10);
    if (themed_button(dark, {.label = "Open sign-in", .height = 40, .variant = ButtonVariant::Primary}).clicked)
      in.requests.push_back(AccountRequest::ShowSignIn);
  }
  add_space(16);
  section_title(dark, "On this PC");
  text_line("Appearance and the Engine tab on this PC.", 12.5f, 0, p.ink_dim);
  add_space(10);
  engine_tab_row(dark, in);
  add_space(10);
  text_line("Projects folder", 12, 1, p.ink_dim);
  // A path's native bytes need not be valid UTF-8, so they are converted for display; the path
  // itself stays as it is.
  text_line(lossy_utf8(default_projects_dir(in.prefs).native()), 12.5f, 0, p.ink_muted);
  add_space(16);
  if (in.session) {
    section_title(dark, "Content filter");
    const bool adult = adult_band(in.session->user.age_band);
    for (const Band& band : kBands) {
      // The toolkit reads this up to a terminating zero. That holds because the values in kBands
      // are whole string literals; a view cut from a longer text would not do.
      ImGui::PushID(band.value.data());
      content_band_row(dark, band, adult, in);
      ImGui::PopID();
    }
    add_space(8);
    text_line(content_filter_note(in.prefs.content_max), 12.5f, 0, p.ink_muted);
    add_space(16);
    section_title(dark, "Appearance");
    theme_choice_row(in);
  } else {
    locked_setting_card(dark, "Privacy & safety");
    add_space(10);
    locked_setting_card(dark, "Content filter");
    add_space(10);
    locked_setting_card(dark, "Notifications");
  }
  add_space(20);
  text_line("Halvern Rire " + std::string(kVersion), 11.5f, 0, p.ink_dim);
}

}  // namespace hv::player

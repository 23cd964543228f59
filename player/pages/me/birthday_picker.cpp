/*
 * Draws three drop-downs in a row that write plain texts into the flow's birth_month, birth_day
 * and birth_year. birthday_picker lays them out and supplies the options, and dropdown_list does
 * the work for each. The texts are stored as shown, without checking that they fit together, so 31
 * can stand beside February until the date is parsed.
 */
#include "player/pages/me/birthday_picker.h"

#include <imgui.h>

#include "player/app/today_date.h"
#include "player/hearth/launcher_palette.h"
#include "ui/kit/kit.h"

namespace hv::player {

namespace {

const std::vector<std::string>& month_options() {
  static const std::vector<std::string> months = {"January", "February", "March",     "April",   "May",      "June",
                                                  "July",    "August",   "September", "October", "November", "December"};
  return months;
}

// Built once on first use and then shared, so drawing a frame doesn't rebuild it.
const std::vector<std::string>& day_options() {
  static const std::vector<std::string> days = [] {
    std::vector<std::string> out;
    for (int d = 1; d <= 31; ++d) out.push_back(std::to_string(d));
    return out;
  }();
  return days;
}

}  // namespace

std::vector<std::string> birth_year_options(int this_year) {
  std::vector<std::string> out;
  // Both ends are included, which makes 101 entries: 2024 gives 2024 down to 1924.
  for (int y = this_year; y >= this_year - 100; --y) out.push_back(std::to_string(y));
  return out;
}

void dropdown_list(bool dark, std::string_view id_text, std::string& value, std::string_view caption,
                   std::span<const std::string> options, float width) {
  const LauncherPalette& p = launcher_palette(dark);
  ImGui::PushFont(ui::kit_font(ui::FontFamily::Proportional, 14).font);
  // The "##" hides the label while still giving the list its ID, so id_text must differ between
  // lists in the same ID scope.
  const std::string id = "##" + std::string(id_text);
  const std::string shown = value.empty() ? std::string(caption) : value;
  ImGui::SetNextItemWidth(width);
  ImGui::PushStyleColor(ImGuiCol_Text, paint_colour(value.empty() ? p.ink_dim : p.ink));
  const bool open = ImGui::BeginCombo(id.c_str(), shown.c_str());
  // The dim caption colour is for the closed box only. It is popped before the options are drawn,
  // which get the full ink colour.
  ImGui::PopStyleColor();
  if (open) {
    ImGui::PushStyleColor(ImGuiCol_Text, paint_colour(p.ink));
    for (const std::string& option : options) {
      const bool selected = option == value;
      if (ImGui::Selectable(option.c_str(), selected) && !selected) value = option;
    }
    ImGui::PopStyleColor();
    // ImGui wants EndCombo only after a BeginCombo that returned true.
    ImGui::EndCombo();
  }
  ImGui::PopFont();
}

void birthday_picker(bool dark, AccountFlow& flow, bool busy, float width) {
  // The 16 covers the two gaps of 8 between three lists: a width of 316 gives 100 each.
  const float list = (width - 16) / 3;
  const std::vector<std::string> years = birth_year_options(today_date().year);
  ImGui::BeginDisabled(busy);
  ImGui::BeginGroup();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {8, ImGui::GetStyle().ItemSpacing.y});
  dropdown_list(dark, "month", flow.birth_month, "Month", month_options(), list);
  ImGui::SameLine();
  dropdown_list(dark, "day", flow.birth_day, "Day", day_options(), list);
  ImGui::SameLine();
  dropdown_list(dark, "year", flow.birth_year, "Year", years, list);
  ImGui::PopStyleVar();
  ImGui::EndGroup();
  ImGui::EndDisabled();
}

}  // namespace hv::player

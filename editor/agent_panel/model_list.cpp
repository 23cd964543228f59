#include "editor/agent_panel/model_list.h"

#include <algorithm>
#include <cmath>

#include "editor/chat/chat_session.h"
#include "ui/widgets/frame_pieces.h"
#include "ui/widgets/option_row.h"

namespace hv::editor {

ModelHeading model_heading(std::string_view id) {
  if (id.starts_with("claude-code:")) return {"Claude Code", "Claude Code "};
  if (id.starts_with("cursor:") || id.starts_with("cursor-cli:")) return {"Cursor", "Cursor "};
  return {"Claude API", ""};
}

std::string shown_model_name(std::string_view name, std::string_view model_id) {
  const std::string_view prefix = model_heading(model_id).prefix;
  if (!prefix.empty() && name.starts_with(prefix)) name.remove_prefix(prefix.size());
  return std::string(name);
}

std::vector<ModelListItem> model_list_items(const std::vector<ModelFamily>& families,
                                            const std::vector<Model>& models, std::size_t model_index,
                                            bool older) {
  std::vector<ModelListItem> items;
  std::optional<std::string_view> last_heading;
  const std::size_t chosen = models.empty() ? 0 : std::min(model_index, models.size() - 1);
  for (std::size_t f = 0; f < families.size(); ++f) {
    const ModelFamily& family = families[f];
    if (family.older != older || family.default_member >= models.size()) continue;
    const std::string_view id = models[family.default_member].id;
    const std::string_view heading = model_heading(id).heading;
    if (last_heading != heading) items.push_back({.heading = true, .label = std::string(heading)});
    last_heading = heading;
    const bool checked = std::ranges::find(family.members, chosen) != family.members.end();
    items.push_back({.label = shown_model_name(family.title, id), .checked = checked, .family = f});
  }
  return items;
}

std::size_t pick_family_model(const ModelFamily& family, const std::vector<Model>& models,
                              const std::optional<std::string>& effort, bool fast) {
  return family_member_for_effort(family.members, models, effort, fast)
      .or_else([&] { return family_member_for_effort(family.members, models, effort, !fast); })
      .value_or(family.default_member);
}

std::optional<PanelAction> model_row_action(const ModelFamily& family, const std::vector<Model>& models,
                                            std::size_t model_index) {
  if (models.empty()) return std::nullopt;
  const std::size_t chosen = std::min(model_index, models.size() - 1);
  if (std::ranges::find(family.members, chosen) != family.members.end()) return std::nullopt;
  const ParsedModelId current = parse_model_id(models[chosen].id);
  return PanelAction::at(PanelTag::SelectModel, pick_family_model(family, models, current.effort, current.fast));
}

bool draw_model_list(const ChatSession& chat, const std::vector<ModelFamily>& families, bool older,
                     PanelActions& actions) {
  bool clicked = false;
  for (const ModelListItem& item : model_list_items(families, chat.models, chat.model_index, older)) {
    if (item.heading) {
      const ImVec2 at = ImGui::GetCursorScreenPos();
      ImGui::Dummy({1, kModelHeadingHeight});
      const ImVec2 after = ImGui::GetCursorScreenPos();
      const float text_height = ImGui::GetFontSize();
      ImGui::SetCursorScreenPos({at.x + 10, at.y + std::round((kModelHeadingHeight - text_height) * 0.5f) + 2});
      ui::section_header(item.label);
      ImGui::SetCursorScreenPos(after);
      continue;
    }
    ImGui::PushID(static_cast<int>(item.family));
    const ui::Response r = ui::option_row({.label = item.label, .ticked = item.checked});
    ImGui::PopID();
    if (!r.clicked) continue;
    clicked = true;
    if (auto action = model_row_action(families[item.family], chat.models, chat.model_index))
      actions.push_back(std::move(*action));
  }
  return clicked;
}

}  // namespace hv::editor

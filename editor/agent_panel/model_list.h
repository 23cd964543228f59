#pragma once
// The models of the settings menu's Model and Older Models pages: one row
// per model line under a heading per provider, and the pick that keeps the
// current effort and speed when the user switches line.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/agent_panel/panel_action.h"
#include "editor/chat/chat_models.h"

namespace hv::editor {

class ChatSession;

// The height a provider heading takes in the list.
inline constexpr float kModelHeadingHeight = 24;

// The heading a model id is listed under and the prefix its line's name
// loses there: "Claude Code", "Cursor" or "Claude API" (no prefix).
struct ModelHeading {
  std::string_view heading;
  std::string_view prefix;
};
ModelHeading model_heading(std::string_view model_id);
// The name without the heading's prefix when it begins with it.
std::string shown_model_name(std::string_view name, std::string_view model_id);

// One entry of a model page: a heading or a model line's row.
struct ModelListItem {
  bool heading = false;
  std::string label;
  bool checked = false;           // the chosen model is one of the line's
  std::size_t family = 0;         // the line, an index into the menu's families
};
// The rows whose older flag is `older`, in menu order, a heading before the
// first and before every row whose heading differs from the one before.
std::vector<ModelListItem> model_list_items(const std::vector<ModelFamily>& families,
                                            const std::vector<Model>& models, std::size_t model_index,
                                            bool older);

// The line's member with `effort` and `fast`; else with that effort and the
// other speed; else the line's default model.
std::size_t pick_family_model(const ModelFamily& family, const std::vector<Model>& models,
                              const std::optional<std::string>& effort, bool fast);

// The action a click on a line's row asks for: SelectModel with the pick
// that keeps the chosen model's effort and speed, or none for the line of
// the chosen model.
std::optional<PanelAction> model_row_action(const ModelFamily& family, const std::vector<Model>& models,
                                            std::size_t model_index);

// Draws the page's list at the cursor; a click on any row appends its action
// (if any) and answers true, which closes the menu.
bool draw_model_list(const ChatSession& chat, const std::vector<ModelFamily>& families, bool older,
                     PanelActions& actions);

}  // namespace hv::editor

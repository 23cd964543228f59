#pragma once
// The game's own screens over the game view: the open screens of its ui/
// files bound to the value tree, the script panel of ui() lines and
// button() labels, the big title and the error window. Drawn anew every
// frame from the copy the world frame carries; the clicks and pressed
// labels go back to the simulation.

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/game_ui/ui_state.h"
#include "engine/sim/game_ui_view.h"
#include "shell/ui_root/game_ui_textures.h"
#include "ui/kit/response.h"

namespace hv::shell {

// What the world frame carries of the game UI, drawn as it is.
using engine::GameUiView;

struct GameUiResults {
  std::vector<std::string> pressed;       // script buttons, in drawing order
  std::vector<engine::UiEvent> clicks;    // screen by screen, in drawing order
};

// The screens' buttons whose quick clicks at one place count together in a
// frame: those whose last click left the open screens as they were (a
// counter, a toggle), as the game's answers showed. One not yet clicked, or
// whose click opened or closed a screen, takes a click at a time, so that
// the next lands on what its click left there.
class CountedButtons {
 public:
  bool counts(std::string_view screen, std::string_view id) const;
  // What the game's answer to a click on the button showed.
  void learn(const std::string& screen, const std::string& id, bool screens_kept);

 private:
  // "<screen>\n<id>" of each.
  std::set<std::string, std::less<>> kept_;
};

// Draws everything inside `view` (the game's part of the window) in the
// current UI context; the game's areas lie over one another in drawing
// order, whatever the toolkit's focus says. The buttons of `counted` count
// quick clicks; none without it.
GameUiResults draw_game_ui(const ui::Rect& view, const GameUiView& game, GameUiTextures& textures,
                           const CountedButtons* counted = nullptr);

// The open screens that have a definition, by layer and, within a layer,
// in opening order.
std::vector<std::pair<std::string, const engine::ScreenDef*>> screens_in_drawing_order(const engine::UiState& ui);

// Where a top-level panel of `size` goes: its anchor point at the view's
// anchor point plus the offset, then moved inside the view as far as it
// fits (the top-left corner wins when it is larger).
ImVec2 anchored_panel_position(const ui::Rect& view, engine::Anchor anchor, std::array<float, 2> offset, ImVec2 size);

// The padding a panel keeps on each side: clamped to 0..127, whole points.
float panel_margin(float padding);

// The filled part of a bar: 0 for NaN or a max of 0 or below, else the
// ratio clamped to 0..1.
float bar_fraction(double value, double max);
// The label size of a bar `height` tall.
float bar_label_size(float height);

// An image's size on screen for its picture (none: 32 x 32) and the
// widget's width and height: the target box, then the picture fitted
// inside it keeping its proportions.
ImVec2 image_target_size(const engine::UiImage* image, std::optional<float> width, std::optional<float> height);
ImVec2 image_fitted_size(const engine::UiImage* image, ImVec2 target);

// How script line i of `count` is set: the first at 14 points, medium
// when alone and semibold otherwise, the others at 13 regular.
struct ScriptLineLook {
  float size = 13;
  engine::TextWeight weight = engine::TextWeight::Regular;
  bool operator==(const ScriptLineLook&) const = default;
};
ScriptLineLook script_line_look(size_t index, size_t count);

// The errors the error window lists: the last four, oldest first.
std::span<const std::string> shown_errors(const std::vector<std::string>& errors);

// The heading of the error window: "1 error" or "<n> errors".
std::string error_heading(size_t count);

inline constexpr std::string_view kErrorHint = "Fix the file to retry. F5 reloads everything.";

}  // namespace hv::shell

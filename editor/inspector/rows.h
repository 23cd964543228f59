#pragma once
// The pieces every inspector tab is made of: sections that open and close
// by their title (a closed title closes that section in every tab), and
// rows of a label cell and one widget that edits the tab's record in place.

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "editor/values/tidy_json.h"
#include "editor/values/view_ray.h"
#include "ui/kit/response.h"

namespace hv::editor {

using SectionSet = std::set<std::string, std::less<>>;

// Adds the title; nothing when it is there already.
void collapse_section(SectionSet& closed, std::string_view title);
// The header of a section and what its click did this frame: true when the
// section's body is to be drawn now.
bool inspector_section_open(SectionSet& closed, std::string_view title);
// The same around a body: 2 points before it, 8 after, nothing when closed.
void section(SectionSet& closed, std::string_view title, const std::function<void()>& body);

// 32 with roomy rows, else 26, read afresh each call.
float row_height();

struct ChoiceOption {
  std::string value;    // empty for the default entry
  std::string display;
  bool operator==(const ChoiceOption&) const = default;
};

// The default entry, one per listed value, and the current value with
// " (missing)" when it is not empty and no value is the same bytes.
std::vector<ChoiceOption> choice_options(std::string_view default_text, const std::vector<std::string>& values,
                                         std::string_view current);
// The first option whose value is the target's bytes; 0 when none is.
size_t chosen_option(const std::vector<ChoiceOption>& options, std::string_view target);

// The label cell: at least 76 wide and the row's height, the label at 12.
void row_label_cell(float height, std::string_view label, ui::Rgba colour);

// One row each; true when the user changed the value this frame.
bool number_row(std::string_view label, std::string_view name, float& value, float speed,
                std::optional<std::pair<float, float>> range = std::nullopt, std::string_view tooltip = {});
// A whole number's row (a tag), held to `range` and to what it holds.
bool whole_row(std::string_view label, std::string_view name, uint32_t& value, float speed,
               std::optional<std::pair<float, float>> range = std::nullopt, std::string_view tooltip = {});
bool text_row(std::string_view label, std::string& text, std::string_view hint, std::string_view id);
bool switch_row(std::string_view label, std::string_view name, bool& value);
bool colour_row(std::string_view label, std::string_view name, Rgb8& colour);
bool vector_row(std::string_view label, std::string_view name, Vec3f& value, float speed);
// Picking an entry writes its value into the target (the default empties it).
bool choice_row(std::string_view label, std::string_view id, std::string& target,
                const std::vector<ChoiceOption>& options);
// A drop-down over fixed entries, writing the chosen index.
bool index_row(std::string_view label, std::string_view name, std::string_view id, uint64_t& index,
               const std::vector<std::string_view>& entries);
// A caller's content after the label cell, in a horizontal area; changed
// exactly when the content says so.
bool custom_row(std::string_view label, const std::function<bool()>& content);

// A label in the proportional face at `size`, wrapping at the area's edge.
void caption(std::string_view text, float size, ui::Rgba colour);
// A 22-high text button with an optional outlined glyph and tooltip; true
// when clicked while enabled.
bool panel_button(std::string label, int kind, bool enabled, std::string_view tooltip = {}, char32_t glyph = 0);
// Rounded half away from zero; a value that is not finite stays.
float round_half_away(float v);

// While a map is set, rows, panel buttons and `note_spot` record where the
// last item was drawn under their names; none records nothing.
using SpotMap = std::map<std::string, ScreenRect, std::less<>>;
void set_spot_map(SpotMap* spots);
void note_spot(std::string_view name);
void note_spot(std::string_view name, const ScreenRect& rect);

// The bare widgets rows are made of, for rows the tabs lay out themselves.
bool colour_button(std::string_view name, Rgb8& colour);
bool combo_box(std::string_view id, std::string_view name, size_t& index, const std::vector<std::string>& displays,
               float width);

}  // namespace hv::editor

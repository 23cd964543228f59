#pragma once
// The editor widget of the current document: its keys, typing, caret and
// selection, undo, the viewport's bands, text, marks and gutter, and the
// completion list with its popup.

#include "code/view/workshop_view.h"

namespace hv::code {

void show_code_editor(CodeWorkspace& workspace, WorkshopView& view, const ui::Rect& region);
void show_completion_popup(CodeWorkspace& workspace, WorkshopView& view);

// The characters a diagnostic underlines on its row: its length, or for
// length 0 the word around its start, or one character.
std::pair<uint64_t, uint64_t> underline_range(std::string_view line, uint64_t column, uint64_t length);

// Columns (0-based) of the indent guides of a line.
std::vector<uint64_t> indent_guide_columns(std::string_view line);

}  // namespace hv::code

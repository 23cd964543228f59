#pragma once
// The Workshop's panels and floating windows, each drawn inside the place
// the code panel gives it: the side bar's tabs and Explorer, the editor
// area with its tabs, breadcrumb, prompts and find bar, the problems list,
// the debugger strip, the palette, the dialogs and the notice.

#include "code/view/workshop_view.h"

namespace hv::code {

void show_side_bar_tabs(CodeWorkspace& workspace, const ui::Rect& strip);
void show_side_bar(CodeWorkspace& workspace, WorkshopView& view, const ui::Rect& panel);
void show_editor_area(CodeWorkspace& workspace, WorkshopView& view, const ui::Rect& area);
void show_problems_panel(CodeWorkspace& workspace, const ui::Rect& panel);
void show_debugger_strip(CodeWorkspace& workspace, WorkshopView& view, const ui::Rect& panel);
void show_palette(CodeWorkspace& workspace, const ui::Rect& window);
void show_workshop_dialogs(CodeWorkspace& workspace, const ui::Rect& window);
void show_workspace_notice(CodeWorkspace& workspace, WorkshopView& view, const ui::Rect& window);

// The icon font's glyph for a file of the language.
char32_t language_icon(CodeLanguage language);

// The language servers a trust prompt names ("gopls and rust-analyzer"),
// and the folder it names: the root's last component.
std::string trust_server_names(const CodeWorkspace& workspace);
std::string root_folder_name(std::string_view root);
// The root is among the trusted folders (compared as written).
bool root_is_trusted(const CodeWorkspace& workspace);

// The note window's heading: "{}  {}-{}" for several lines, "{}  {}" for one.
std::string note_heading(std::string_view path, uint64_t first, uint64_t last);
// A note's text can be saved: something but white space.
bool note_savable(std::string_view text);

}  // namespace hv::code

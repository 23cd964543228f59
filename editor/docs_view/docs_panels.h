#pragma once
// The Docs view as the editor's layout draws it below the title bar: its
// shortcuts (Back, Forward, the search field's focus), the navigation panel
// on the left and the outline on the right, each with its splitter, and the
// page in the middle under the history bar and breadcrumb.

#include <functional>
#include <string>

#include "editor/docs/docs_pages.h"
#include "ui/kit/response.h"
#include "ui/theme/theme.h"

namespace hv::editor {

// Where the panels go in a region of this width: the navigation panel's
// width, and the outline's when it fits beside the page; and the widest
// the outline can be and still fit, which its drag goes no further than.
struct DocsPanelWidths {
  float nav = kDocsNavDefault;
  std::optional<float> outline;
  float outline_widest = kDocsOutlineMax;
};
DocsPanelWidths docs_panel_widths(const DocsView& view, float region_width);
// The page column: clamp(available - 64, 240, 760).
float docs_column_width(float available);
// A splitter's drag or double-click applied to a stored width.
void follow_docs_splitter(std::optional<float>& stored, float fallback, float least, float most, float drag,
                          bool double_clicked);

struct DocsViewFrame {
  // Asked to open an outside http(s) address.
  std::function<void(const std::string& url)> open_address;
  // Set when a splitter is hovered or dragged this frame.
  bool splitter_engaged = false;
};

// Back, Forward and Ctrl+F: taken from the frame's input before the panels.
void docs_shortcuts(DocsView& view);
void draw_docs_view(DocsView& view, const ui::Rect& region, DocsViewFrame& frame);

void show_docs_center(DocsView& view, const ui::Theme& theme, DocsViewFrame& frame);
void show_docs_outline(DocsView& view, const ui::Theme& theme);

}  // namespace hv::editor

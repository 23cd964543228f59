#pragma once
// The Docs view's left side: the search field above the list, which shows
// the pages by group (groups collapse) or, while there is a search text,
// the hits with their snippets. A click opens the page or section.

#include "editor/docs/docs_pages.h"
#include "ui/theme/theme.h"

namespace hv::editor {

// The field: Ctrl+F's focus, Escape empties it, Enter opens the first hit.
void docs_search_field(DocsView& view);
// The list in the space available.
void docs_nav_panel(DocsView& view, const ui::Theme& theme);
// The field, 8 points, and the list in its own scroll area.
void show_docs_nav_panel(DocsView& view, const ui::Theme& theme);

}  // namespace hv::editor

// The editor state's Docs view: built lazily, opened by agents' requests,
// and the source of the two Docs panel widths the preferences store.

#include "editor/state/editor_state.h"

#include "editor/docs/docs_pages.h"

namespace hv::editor {

DocsView& EditorState::docs_view() {
  if (!docs) {
    docs = std::make_unique<DocsView>(build_docs_pages());
    docs->nav_width = prefs.panels.docs_nav;
    docs->outline_width = prefs.panels.docs_outline;
  }
  return *docs;
}

Result<std::string> EditorState::open_docs_page(std::string_view request) {
  DocsView& view = docs_view();
  Result<DocsLocation> found = find_docs_page(view, request);
  if (!found) return std::unexpected(found.error());
  view.navigate(*found);
  this->view = EditorView::Docs;
  return view.pages[found->page].title;
}

PanelSizes EditorState::docs_panel_sizes() const {
  PanelSizes sizes = prefs.panels;
  if (docs) {
    sizes.docs_nav = docs->nav_width;
    sizes.docs_outline = docs->outline_width;
  }
  return sizes;
}

}  // namespace hv::editor

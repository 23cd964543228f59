#pragma once
// One Docs page drawn into the page column: its title and status line,
// every block in its own style (code boxes with their language and Copy,
// tables by their width rule), and the Previous and Next cards. Nothing is
// kept between frames; clicks go into the frame's action.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "editor/docs_view/doc_text.h"

namespace hv::editor {

// "Luau" … "Text", by the code block's language.
std::string_view code_language_label(code::CodeLanguage language);

// The page before and after `page` in the grouped order of the list.
struct PageNeighbours {
  std::optional<std::size_t> previous, next;
};
PageNeighbours page_neighbours(const DocsView& view, std::size_t page);

void show_docs_page(const DocsView& view, std::size_t page, const std::optional<std::string>& scroll_anchor,
                    const ui::Theme& theme, float column_width, DocsViewAction& action);

}  // namespace hv::editor

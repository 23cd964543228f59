#pragma once
// The running text of one Docs block as the kit's rich text: its inline
// runs in their fonts and colours, wrapped, with the character ranges of
// its links, painted with link tooltips and clicks.

#include <cstddef>
#include <string>
#include <variant>
#include <vector>

#include "editor/docs/doc_blocks.h"
#include "editor/docs/docs_pages.h"
#include "ui/fonts/font_faces.h"
#include "ui/kit/response.h"
#include "ui/theme/theme.h"
#include "ui/widgets/rich_text.h"

struct ImGuiWindow;

namespace hv::editor {

struct DocLinkRange {
  std::size_t start = 0, end = 0;  // characters of the text, end exclusive
  std::string target;
  bool operator==(const DocLinkRange&) const = default;
};

struct DocText {
  ui::RichText text;
  std::vector<DocLinkRange> links;
  float wrap = 40;
};

struct DocFont {
  ui::FontFamily family = ui::FontFamily::Proportional;
  float size = 13;
};

// Runs to styled text: code in monospace one point smaller (at least 10)
// on the inline code fill, bold in "fira-semibold", links underlined in
// the secondary text colour; every run round(1.5 x size) high; wrapped at
// the width, at least 40.
DocText layout_doc_spans(const std::vector<DocSpan>& runs, const ui::Theme& theme, DocFont base, float wrap,
                         ui::Rgba text_colour);

// What a click on a page asks for once the page is drawn: nothing, an
// outside address for the browser, or a place of the Docs.
struct OpenAddress {
  std::string url;
  bool operator==(const OpenAddress&) const = default;
};
using DocsViewAction = std::variant<std::monostate, OpenAddress, DocsLocation>;

// Only http and https addresses, in lower-case letters, go to the browser.
bool is_web_address(std::string_view target);
// What a click on a link with this target does on the view's current page.
DocsViewAction link_action(const DocsView& view, std::string_view target);
// The tooltip of a link: the title of the page it names, else the target.
std::string link_tooltip(const DocsView& view, std::string_view target);

// An id for an item at `origin` of the window that holds while it scrolls.
ImGuiID content_id(ImGuiWindow* window, ImVec2 origin);
// The id of the i-th row of a list, under the current id scope.
ImGuiID row_id(std::size_t i);

// Takes the laid-out text's size at the cursor, shows the hovered link's
// tooltip with a pointing hand and writes a clicked link's action.
ui::Response draw_doc_text(const DocText& text, const DocsView& view, DocsViewAction& action);

// One font and colour, wrapped at `max_width`.
ui::RichLayout layout_wrapped_text(DocFont font, std::string_view text, ui::Rgba colour, float max_width);

}  // namespace hv::editor

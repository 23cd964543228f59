/*
 * Turns parsed inline runs into formatted text, draws it in an ImGui window and reports what a
 * click on a link asks for. The layout step records links as character ranges beside the text; the
 * drawing step finds the range under the pointer and looks up its target. Targets are resolved
 * when they are hovered or clicked, not when the text is laid out. The view is only read, and a
 * click comes back through the action argument.
 */
#include "editor/docs_view/doc_text.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/text/utf8.h"
#include "ui/widgets/buttons.h"

namespace hv::editor {

DocText layout_doc_spans(const std::vector<DocSpan>& runs, const ui::Theme& theme, DocFont base, float wrap,
                         ui::Rgba text_colour) {
  DocText out;
  out.wrap = std::max(wrap, 40.0f);
  // All runs share one line height, so smaller code text does not make lines uneven. A base size
  // of 14 gives 21.
  const float line_height = std::round(1.5f * base.size);
  std::size_t chars = 0;
  for (const DocSpan& run : runs) {
    ui::RichFormat f;
    f.line_height = line_height;
    f.italics = run.style.italic;
    f.colour = text_colour;
    if (run.style.code) {
      f.family = ui::FontFamily::Monospace;
      f.size = std::max(base.size - 1, 10.0f);
      f.colour = theme.text;
      f.background = theme.control;
    } else {
      f.family = run.style.bold ? ui::FontFamily::FiraSemibold : base.family;
      f.size = base.size;
    }
    // Applied after the code format, so linked code keeps its font and background and gains the
    // underline.
    if (run.link) {
      f.colour = theme.text;
      f.underline = true;
      f.underline_colour = theme.muted;
    }
    out.text.append(run.text, f);
    const std::size_t n = count_chars(run.text);
    // Ranges count characters over all runs so far and leave out their end, so neighbouring links
    // do not overlap.
    if (run.link) out.links.push_back({chars, chars + n, *run.link});
    chars += n;
  }
  return out;
}

bool is_web_address(std::string_view target) {
  return target.starts_with("http://") || target.starts_with("https://");
}

DocsViewAction link_action(const DocsView& view, std::string_view target) {
  // A place in the docs wins over a web address; a target that is neither gives an action that
  // does nothing.
  if (std::optional<DocsLocation> place = resolve_doc_link(view, target)) return *place;
  if (is_web_address(target)) return OpenAddress{std::string(target)};
  return std::monostate{};
}

std::string link_tooltip(const DocsView& view, std::string_view target) {
  if (std::optional<DocsLocation> place = resolve_doc_link(view, target)) return view.pages[place->page].title;
  return std::string(target);
}

namespace {

// The link range under the pointer, by the character there.
const DocLinkRange* link_under(const DocText& text, const ui::RichLayout& layout, ImVec2 origin) {
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  const std::optional<std::size_t> byte = ui::rich_text_byte_at(layout, {mouse.x - origin.x, mouse.y - origin.y});
  if (!byte) return nullptr;
  // The layout answers in bytes but the link ranges are in characters, and the two differ after
  // any character of several bytes.
  const std::size_t at = count_chars(std::string_view(layout.source.text).substr(0, *byte));
  for (const DocLinkRange& l : text.links)
    if (l.start <= at && at < l.end) return &l;
  return nullptr;
}

}  // namespace

// Scrolling down by 30 lowers origin.y by 30 and raises Scroll.y by 30, so the sum stays the same.
ImGuiID content_id(ImGuiWindow* window, ImVec2 origin) {
  // The place in the scrolled content, so that the id holds while it scrolls.
  const ImVec2 at{origin.x - window->Pos.x + window->Scroll.x, origin.y - window->Pos.y + window->Scroll.y};
  // Seeding with the current ID stack keeps equal places in different windows or scopes apart.
  return ImHashData(&at, sizeof at, window->IDStack.back());
}

// Adding 1 keeps row 0 from becoming a null pointer.
ImGuiID row_id(std::size_t i) { return ImGui::GetID(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(i + 1))); }

ui::Response draw_doc_text(const DocText& text, const DocsView& view, DocsViewAction& action) {
  const ui::RichLayout layout = ui::layout_rich_text(text.text, text.wrap);
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImVec2 origin = window->DC.CursorPos;
  const ui::Response r = ui::interact(content_id(window, origin), layout.size,
                                      {.click = !text.links.empty(), .drag = false, .enabled = true});
  if (!text.links.empty() && (r.hovered || r.clicked)) {
    if (const DocLinkRange* link = link_under(text, layout, origin)) {
      if (r.hovered) {
        ui::request_cursor(ui::CursorKind::Pointer);
        // By the pointer, on the link: the text's own box may be a whole
        // paragraph, under which the tooltip would cover the next one.
        ui::Response on_link = r;
        on_link.rect = {};
        ui::show_tooltip(on_link, link_tooltip(view, link->target));
      }
      // `action` is written only for a click on a link; otherwise the caller's value stays as it
      // was.
      if (r.clicked) action = link_action(view, link->target);
    }
  }
  // The layout is needed even out of view, because its size is what interact() is given; only
  // painting is skipped.
  if (r.visible) ui::paint_rich_text(window->DrawList, layout, origin);
  return r;
}

ui::RichLayout layout_wrapped_text(DocFont font, std::string_view text, ui::Rgba colour, float max_width) {
  return ui::layout_plain_text(text, {.family = font.family, .size = font.size, .colour = colour}, max_width);
}

}  // namespace hv::editor

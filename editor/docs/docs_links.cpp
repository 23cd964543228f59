// Moving in the docs: the history, what a link names, and the page an
// agent asks for.

#include <algorithm>

#include "code/text/unicode.h"
#include "editor/docs/docs_pages.h"
#include "platform/text/ascii_case.h"
#include "platform/text/white_space.h"

namespace hv::editor {
namespace {

PendingScroll scroll_for(const DocsLocation& location) {
  if (location.anchor) return *location.anchor;
  return ScrollTop{};
}

// Page ids win over headings, then the current page's headings over those of other pages, then the
// first page in order. So "#scenes" opens the page with the id "scenes" even if the current page
// has a heading with that anchor.
std::optional<DocsLocation> resolve_fragment(const DocsView& view, std::string_view rest) {
  if (rest.empty() || rest.front() != '#') return std::nullopt;
  std::string_view name = rest.substr(1);
  for (std::size_t i = 0; i < view.pages.size(); ++i)
    if (view.pages[i].id == name) return DocsLocation{.page = i};
  auto heading_on = [&](std::size_t page) {
    return std::any_of(view.pages[page].blocks.begin(), view.pages[page].blocks.end(), [&](const DocBlock& b) {
      return b.kind == DocBlockKind::Heading && b.anchor == name;
    });
  };
  std::size_t current = view.current().page;
  if (current < view.pages.size() && heading_on(current)) return DocsLocation{std::string(name), current};
  for (std::size_t i = 0; i < view.pages.size(); ++i)
    if (i != current && heading_on(i)) return DocsLocation{std::string(name), i};
  return std::nullopt;
}

std::optional<DocsLocation> resolve_extension_file(const DocsView& view, const DocsOrigin& origin,
                                                   std::string_view target) {
  // Without a "#" the position is npos and substr takes the whole target. "./setup.md#keys" gives
  // the path "setup.md" and the fragment "keys".
  std::size_t hash = target.find('#');
  std::string_view path = target.substr(0, hash);
  std::optional<std::string> fragment;
  if (hash != std::string_view::npos) fragment = std::string(target.substr(hash + 1));
  while (path.starts_with("./")) path.remove_prefix(2);
  // Web addresses ending in ".md" are turned away here, as is a bare "#name", which
  // resolve_doc_link then tries as a fragment.
  if (!ascii_lower(path).ends_with(".md") || path.find("://") != std::string_view::npos) return std::nullopt;
  for (std::size_t i = 0; i < view.pages.size(); ++i) {
    const auto& o = view.pages[i].origin;
    // Two extensions can both have a "readme.md", so only pages of the linking extension count;
    // ASCII case is ignored.
    if (o && o->extension == origin.extension && ascii_iequals(o->path, path)) return DocsLocation{fragment, i};
  }
  return std::nullopt;
}

}  // namespace

void DocsView::navigate(const DocsLocation& location) {
  if (location.page >= pages.size()) return;
  // Set before the early return, so following a link to the place already shown scrolls back to it
  // without adding history.
  pending_scroll = scroll_for(location);
  if (location == current()) return;
  // Drops the entries ahead: with five entries and position 2, three stay and the new one becomes
  // position 3.
  history.resize(history_pos + 1);
  history.push_back(location);
  history_pos = history.size() - 1;
}

void DocsView::back() {
  if (!can_back()) return;
  // Only the position moves; the entries stay, so forward can return to them.
  --history_pos;
  pending_scroll = scroll_for(current());
}

void DocsView::forward() {
  if (!can_forward()) return;
  ++history_pos;
  pending_scroll = scroll_for(current());
}

std::optional<DocsLocation> resolve_doc_link(const DocsView& view, std::string_view target) {
  std::size_t current = view.current().page;
  // An extension's own files are tried first, so its "guide.md" wins over the built-in guide; if
  // nothing fits, the general rules below apply.
  if (current < view.pages.size() && view.pages[current].origin)
    if (auto found = resolve_extension_file(view, *view.pages[current].origin, target)) return found;
  if (target.empty()) return std::nullopt;
  constexpr std::string_view kAgents = "agents.md", kGuide = "guide.md";
  if (target.starts_with(kAgents)) {
    if (target == kAgents) {
      for (std::size_t i = 0; i < view.pages.size(); ++i)
        if (view.pages[i].id == "overview") return DocsLocation{.page = i};
      return std::nullopt;
    }
    // The rest keeps its "#": "agents.md#input" looks up "#input". A longer name such as
    // "agents.mdx" leaves "x", which resolve_fragment refuses.
    return resolve_fragment(view, target.substr(kAgents.size()));
  }
  if (target.starts_with(kGuide)) {
    if (target == kGuide) return view.pages.empty() ? std::nullopt : std::optional(DocsLocation{});
    return resolve_fragment(view, target.substr(kGuide.size()));
  }
  return resolve_fragment(view, target);
}

Result<DocsLocation> find_docs_page(const DocsView& view, std::string_view request) {
  std::string_view given = trim_white_space(request);
  std::string query = code::lower_case(given);
  // Titles and ids are tried on all pages before any heading, so a page called "Input" beats a
  // heading of that name on an earlier page.
  for (std::size_t i = 0; i < view.pages.size(); ++i)
    if (code::lower_case(view.pages[i].title) == query || view.pages[i].id == query) return DocsLocation{.page = i};
  for (std::size_t i = 0; i < view.pages.size(); ++i)
    for (const DocBlock& b : view.pages[i].blocks)
      if (b.kind == DocBlockKind::Heading && code::lower_case(plain_text(b.text)) == query)
        return DocsLocation{b.anchor, i};
  std::vector<std::string> words = search_words(query);
  // Words under three bytes, such as "to", would match too many titles.
  std::erase_if(words, [](const std::string& w) { return w.size() < 3; });
  std::string named, all;
  for (const DocsPage& page : view.pages) {
    std::string lower = code::lower_case(page.title);
    bool hit = std::any_of(words.begin(), words.end(), [&](const std::string& w) { return lower.find(w) != std::string::npos; });
    auto append = [&page](std::string& list) {
      if (!list.empty()) list += ", ";
      list += page.title;
    };
    if (hit) append(named);
    append(all);
  }
  // The error lists the titles that contain one of the request's words, or every title if none
  // does, so the caller can ask again.
  return fail("no Docs page \"" + std::string(given) + "\"; pages: " + (named.empty() ? all : named));
}

}  // namespace hv::editor

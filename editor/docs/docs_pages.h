#pragma once
// The Docs view's record: the pages built from the guide and the reference,
// the search index, the history and what the view keeps between frames.
// Nothing here draws; the view's panels read and change this record.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "editor/docs/doc_blocks.h"
#include "platform/core/result.h"

namespace hv::editor {

struct DocsOrigin {
  std::string extension;  // the extension's key
  std::string path;       // the documentation file's path in it
  bool operator==(const DocsOrigin&) const = default;
};

struct DocsPage {
  std::string id;
  std::string title;
  std::string group;
  std::vector<DocBlock> blocks;
  std::optional<std::string> status;  // shown under the title while the page has no content
  std::optional<DocsOrigin> origin;   // extension pages only
};

struct DocsIndexEntry {
  std::string title;
  std::string text;
  std::optional<std::string> anchor;
  std::size_t page = 0;
  bool operator==(const DocsIndexEntry&) const = default;
};

struct DocsLocation {
  std::optional<std::string> anchor;  // none: the top of the page
  std::size_t page = 0;
  bool operator==(const DocsLocation&) const = default;
};

struct DocsSearchHit {
  std::string title;
  std::string snippet;
  std::optional<std::string> anchor;
  std::size_t page = 0;
  bool operator==(const DocsSearchHit&) const = default;
};

struct ScrollTop {
  bool operator==(const ScrollTop&) const = default;
};
// Where the page's scroll area goes next frame: nowhere, the top, or a heading.
using PendingScroll = std::variant<std::monostate, ScrollTop, std::string>;

inline constexpr float kDocsNavDefault = 260, kDocsNavMin = 180, kDocsNavMax = 480;
inline constexpr float kDocsOutlineDefault = 220, kDocsOutlineMin = 160, kDocsOutlineMax = 420;

struct DocsView {
  std::vector<DocsPage> pages;
  std::vector<DocsIndexEntry> index;
  std::string search_text;
  std::vector<DocsSearchHit> hits;
  std::string hits_text;
  std::vector<DocsLocation> history{DocsLocation{}};
  std::size_t history_pos = 0;
  std::vector<std::string> collapsed_groups;
  PendingScroll pending_scroll;
  std::optional<float> nav_width, outline_width;
  bool pages_requested = false;
  bool focus_search = false;

  const DocsLocation& current() const { return history[history_pos]; }
  bool can_back() const { return history_pos > 0; }
  bool can_forward() const { return history_pos + 1 < history.size(); }
  void navigate(const DocsLocation& location);
  void back();
  void forward();
};

// (group position, position in the group); a title of no group gives (6, 0).
std::pair<int, int> page_order_key(std::string_view title);
// One text split into pages at its level-2 headings, sorted by group.
std::vector<DocsPage> docs_guide_sections(std::string_view text);
DocsPage make_generated_page(std::string id, std::string title);
inline constexpr std::string_view kReadingFromTheGame = "Reading from the game";

DocsView build_docs_pages(std::string_view guide, std::string_view reference);
// From the texts built into the program.
DocsView build_docs_pages();
void rebuild_docs_index(DocsView& view);

// The place a link of the current page names, or none.
std::optional<DocsLocation> resolve_doc_link(const DocsView& view, std::string_view target);
// Pages grouped by their group text, groups in the order of their first page.
std::vector<std::pair<std::string, std::vector<std::size_t>>> group_docs_pages(const std::vector<DocsPage>& pages);

// The pieces of `text` between runs of white space.
std::vector<std::string> search_words(std::string_view text);
// Trimmed and lower-cased, as search compares it.
std::string normalise_search_text(std::string_view text);
// The hits for the view's search text; recomputed only when its normalised form changes.
const std::vector<DocsSearchHit>& search_docs(DocsView& view);

// Finds a page for an agent's request by title, id, then heading; the error
// lists the titles the request's words name (or every title).
Result<DocsLocation> find_docs_page(const DocsView& view, std::string_view request);

}  // namespace hv::editor

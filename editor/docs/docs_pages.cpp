// The page list: both texts split at their level-2 headings, placed by the
// group table, the two pages the game fills in behind them, and the index.

#include "editor/docs/docs_pages.h"

#include <algorithm>
#include <array>

namespace hv::editor {
namespace {

struct GroupRow {
  std::string_view name;
  std::vector<std::string_view> titles;
};

// The order here is the order of the pages. Titles must match the heading text exactly, case
// included, or the page lands in "More". The row count is repeated as 6 in group_of and
// page_order_key, so a new group means changing all of them.
const std::array<GroupRow, 6>& group_table() {
  static const std::array<GroupRow, 6> kGroups{{
      {"Guides",
       {"Getting started", "Requirements", "Your first game", "Building a level", "Making terrain",
        "People and animals", "Menus, HUD and saves", "Sharing your game", "Working with friends",
        "Working with an AI agent"}},
      {"Start", {"Overview", "Commands", "Game loop", "Project folder", "Coordinates and units", "A good loop"}},
      {"World",
       {"Scenes", "Prefabs", "Open worlds (Terra)", "Models", "Textures", "Materials",
        "Sky, time of day and weather", "Particles", "Physics", "Sounds"}},
      {"Gameplay",
       {"Scripts", "Input", "Player settings", "Data tables", "Stats and effects", "Navigation", "AI behaviors",
        "Game UI", "Dialogue", "Quests", "Cutscenes", "Inventories", "Saving and loading", "Selling items",
        "Translations", "Multiplayer"}},
      {"Editor and tools", {"Scene editor", "Code editor", "Backups and crash reports", "Exporting", "Extensions", "VR"}},
      {"Agents", {"Plan, build, test", "Production-ready games", "The command channel", "MCP server", "Playtests"}},
  }};
  return kGroups;
}

std::string_view group_of(std::string_view title) {
  auto [group, _] = page_order_key(title);
  return group < 6 ? group_table()[group].name : std::string_view("More");
}

// Stable, so pages with the same key, above all the unlisted ones, keep the order they came in.
void sort_pages(std::vector<DocsPage>& pages) {
  std::stable_sort(pages.begin(), pages.end(),
                   [](const DocsPage& a, const DocsPage& b) { return page_order_key(a.title) < page_order_key(b.title); });
}

}  // namespace

// The pair compares the group first, then the place in it: "Overview" is (1, 0) and "Input" is (3,
// 1). Unlisted titles all get (6, 0), behind the last group.
std::pair<int, int> page_order_key(std::string_view title) {
  const auto& groups = group_table();
  for (int g = 0; g < static_cast<int>(groups.size()); ++g) {
    const auto& titles = groups[g].titles;
    auto it = std::find(titles.begin(), titles.end(), title);
    if (it != titles.end()) return {g, static_cast<int>(it - titles.begin())};
  }
  return {6, 0};
}

std::vector<DocsPage> docs_guide_sections(std::string_view text) {
  std::vector<DocsPage> pages;
  // Blocks ahead of the first level-2 heading collect in this page, so the result always holds an
  // overview, even for an empty text.
  DocsPage current{.id = "overview", .title = "Overview", .group = "Start"};
  for (DocBlock& block : parse_markdown(text)) {
    if (block.kind == DocBlockKind::Heading && block.level == 1) continue;
    // A level-2 heading closes the page so far and becomes the title of the next one instead of a
    // block; deeper headings stay among the blocks.
    if (block.kind == DocBlockKind::Heading && block.level == 2) {
      pages.push_back(std::move(current));
      current = DocsPage{.id = block.anchor, .title = block.text, .group = std::string(group_of(block.text))};
      continue;
    }
    current.blocks.push_back(std::move(block));
  }
  pages.push_back(std::move(current));
  sort_pages(pages);
  return pages;
}

// Starts with no blocks, only the status, which fill_reference_page clears on a good answer.
DocsPage make_generated_page(std::string id, std::string title) {
  return DocsPage{.id = std::move(id),
                  .title = std::move(title),
                  .group = "Reference",
                  .status = std::string(kReadingFromTheGame)};
}

DocsView build_docs_pages(std::string_view guide, std::string_view reference) {
  DocsView view;
  view.pages = docs_guide_sections(guide);
  // Both texts yield a page with this id; the guide's is dropped, so a link to "agents.md" finds
  // the reference's.
  std::erase_if(view.pages, [](const DocsPage& p) { return p.id == "overview"; });
  for (DocsPage& page : docs_guide_sections(reference)) view.pages.push_back(std::move(page));
  sort_pages(view.pages);
  // Added after the sort, so they stay behind even the unlisted pages. The ids must equal
  // kCommandReferenceId and kScriptApiId, by which answers find their page.
  view.pages.push_back(make_generated_page("command-reference", "Command reference"));
  view.pages.push_back(make_generated_page("script-api", "Script API"));
  rebuild_docs_index(view);
  return view;
}

void rebuild_docs_index(DocsView& view) {
  view.index.clear();
  for (std::size_t i = 0; i < view.pages.size(); ++i) {
    const DocsPage& page = view.pages[i];
    DocsIndexEntry entry{.title = page.title, .page = i};
    // Captures the entry by reference, so it goes on writing to the current one after a heading
    // replaces it. The blank keeps the last word of one text from running into the next.
    auto add = [&entry](std::string_view text) {
      entry.text += text;
      entry.text += ' ';
    };
    for (const DocBlock& block : page.blocks) {
      switch (block.kind) {
        case DocBlockKind::Heading:
          // A heading files the entry so far and opens its own: a page with two headings gives
          // three entries, the first with the text above them.
          view.index.push_back(std::move(entry));
          entry = DocsIndexEntry{.title = page.title + " / " + plain_text(block.text), .anchor = block.anchor, .page = i};
          break;
        case DocBlockKind::Paragraph:
        case DocBlockKind::Quote: add(plain_text(block.text)); break;
        case DocBlockKind::List:
          for (const ListItem& item : block.items) add(plain_text(item.text));
          break;
        case DocBlockKind::Code: add(block.text); break;
        case DocBlockKind::Table:
          for (const std::string& cell : block.header) add(plain_text(cell));
          for (const auto& row : block.rows)
            for (const std::string& cell : row) add(plain_text(cell));
          break;
        case DocBlockKind::Rule: break;
      }
    }
    view.index.push_back(std::move(entry));
  }
  // The cached hits belong to the old index: the next search recomputes.
  view.hits_text.clear();
  view.hits.clear();
}

std::vector<std::pair<std::string, std::vector<std::size_t>>> group_docs_pages(const std::vector<DocsPage>& pages) {
  std::vector<std::pair<std::string, std::vector<std::size_t>>> groups;
  // Groups come in the order of their first page, and the pages of a group need not be adjacent; a
  // later page joins the group already there.
  for (std::size_t i = 0; i < pages.size(); ++i) {
    auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == pages[i].group; });
    if (it == groups.end()) {
      groups.push_back({pages[i].group, {}});
      // push_back may move the vector's storage, so the iterator is taken anew.
      it = groups.end() - 1;
    }
    it->second.push_back(i);
  }
  return groups;
}

}  // namespace hv::editor

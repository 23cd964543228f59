// The Docs pages: splitting texts into grouped pages, the built-in texts'
// list and links, the index, search, link resolution, the history and the
// page lookup agents use.

#include <gtest/gtest.h>

#include <set>

#include "editor/docs/docs_pages.h"
#include "editor/docs/docs_texts.h"

namespace hv::editor {
namespace {

// Keeps order and repeats, so one comparison checks which pages exist and where they stand.
std::vector<std::string> titles(const std::vector<DocsPage>& pages) {
  std::vector<std::string> out;
  for (const DocsPage& p : pages) out.push_back(p.title);
  return out;
}

using Titles = std::vector<std::string>;

TEST(DocsPages, TextsSplitAtLevelTwoHeadingsAndSortByGroup) {
  struct Case {
    const char* text;
    Titles want;
  };
  // An Overview page comes out even of an empty text. Titles in the order table sort by it, so
  // Requirements goes ahead of Overview although the text names it last. Titles outside the table
  // go to the end in text order: B, A, B stays as written, and the two B pages are not merged. The
  // match is by exact case, which puts scenes behind Scenes. A level-2 heading inside a code fence
  // starts no page.
  const Case cases[] = {
      {"just text", {"Overview"}},
      {"", {"Overview"}},
      {"## Scenes\nx", {"Overview", "Scenes"}},
      {"## Zeta\n## Scenes\n## Requirements", {"Requirements", "Overview", "Scenes", "Zeta"}},
      {"## scenes\n## Scenes", {"Overview", "Scenes", "scenes"}},
      {"## B\n## A\n## B", {"Overview", "B", "A", "B"}},
      {"```\n## Scenes\n```", {"Overview"}},
      {"# Top\nintro\n## Models\n# Middle\nkept", {"Overview", "Models"}},
  };
  for (const Case& c : cases) EXPECT_EQ(titles(docs_guide_sections(c.text)), c.want) << c.text;

  // Overview is page 0 and Models page 1. Models keeps the paragraph and the level-3 heading, so
  // its two blocks also show that deeper headings stay inside their page.
  auto pages = docs_guide_sections("# Top\nintro\n## Models\n# Middle\nkept\n### Sub");
  EXPECT_EQ(pages[0].id, "overview");
  EXPECT_EQ(pages[0].group, "Start");
  ASSERT_EQ(pages[1].blocks.size(), 2u);  // the middle level-1 heading is dropped
  EXPECT_EQ(pages[1].blocks[0].text, "kept");
  EXPECT_EQ(pages[1].blocks[1].level, 3);
  EXPECT_EQ(pages[1].group, "World");
  EXPECT_EQ(pages[1].id, "models");
  // No status means the page has its content already; the generated pages carry a waiting line
  // there instead.
  EXPECT_FALSE(pages[1].status);
  // With no text ahead of the first heading the Overview page still exists, with no blocks.
  EXPECT_TRUE(docs_guide_sections("## Scenes")[0].blocks.empty());
  EXPECT_EQ(docs_guide_sections("## scenes")[1].group, "More");
  // A page id is formed like a heading anchor: lower case, spaces to dashes, parentheses dropped.
  EXPECT_EQ(docs_guide_sections("## Open worlds (Terra)")[1].id, "open-worlds-terra");
}

TEST(DocsPages, OrderKeys) {
  struct Case {
    const char* title;
    std::pair<int, int> want;
  };
  // The first number ranks the group and the second the place within it, so comparing pairs sorts
  // by group first. Titles outside the table share {6, 0}; their ties leave them in text order.
  // The lower-case vr lands there because the match is exact, and so does Command reference, whose
  // last place therefore can't come from this key.
  const Case cases[] = {
      {"Getting started", {0, 0}}, {"Working with an AI agent", {0, 9}}, {"Overview", {1, 0}},
      {"A good loop", {1, 5}},     {"Sounds", {2, 9}},                   {"Multiplayer", {3, 15}},
      {"VR", {4, 5}},              {"Playtests", {5, 4}},                {"vr", {6, 0}},
      {"Command reference", {6, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(page_order_key(c.title), c.want) << c.title;
}

TEST(DocsPages, GeneratedPagesStayBehindEverything) {
  // Zeta comes from the guide and Omega from the reference. Both have the fallback key, so the
  // guide's page goes first. Both texts also have an intro, but one Overview page remains.
  DocsView view = build_docs_pages("intro\n## Zeta\n## Getting started", "ref intro\n## Scenes\n## Omega");
  EXPECT_EQ(titles(view.pages), (Titles{"Getting started", "Overview", "Scenes", "Zeta", "Omega",
                                       "Command reference", "Script API"}));
  const DocsPage& generated = view.pages[5];
  EXPECT_EQ(generated.id, "command-reference");
  EXPECT_EQ(generated.group, "Reference");
  // The page waits with this line and no blocks until the game's answer fills it.
  EXPECT_EQ(generated.status, "Reading from the game");
  EXPECT_TRUE(generated.blocks.empty());
  EXPECT_EQ(view.pages[6].id, "script-api");
  EXPECT_EQ(view.pages[1].blocks[0].text, "ref intro");  // the reference's overview stays
  // The history starts with one entry, page 0 without an anchor, so there is a current place
  // before the first navigation.
  EXPECT_EQ(view.history, (std::vector<DocsLocation>{{}}));
  EXPECT_EQ(view.history_pos, 0u);
}

TEST(DocsPages, BuiltInTextsGiveTheGroupedList) {
  // The two built-in texts differ in their line ends: the guide's first line ends in CR LF, and
  // the reference has no CR at all. Splitting has to give the same kind of pages from both.
  EXPECT_TRUE(docs_guide_text().starts_with("# Halvern Engine guide\r\n"));
  EXPECT_EQ(docs_reference_text().find('\r'), std::string_view::npos);
  DocsView view = build_docs_pages();
  const Titles guides = {"Getting started", "Requirements", "Your first game", "Building a level",
                         "Making terrain", "People and animals", "Menus, HUD and saves", "Sharing your game",
                         "Working with friends", "Working with an AI agent"};
  Titles all = titles(view.pages);
  // Ten guide pages, the Overview, 42 more reference pages and the two generated ones make 55.
  // Adding a section to a built-in text means changing this sum.
  ASSERT_EQ(all.size(), 10u + 1 + 42 + 2);
  EXPECT_EQ(Titles(all.begin(), all.begin() + 10), guides);
  EXPECT_EQ(all[10], "Overview");
  EXPECT_EQ(all[all.size() - 2], "Command reference");
  EXPECT_EQ(all.back(), "Script API");
  // More is left out on purpose of the check: a built-in title unknown to the table would open
  // that group and fail the comparison.
  const std::vector<std::string> order = {"Guides", "Start", "World", "Gameplay", "Editor and tools", "Agents",
                                          "Reference"};
  std::vector<std::string> groups;
  for (const auto& [name, positions] : group_docs_pages(view.pages)) groups.push_back(name);
  EXPECT_EQ(groups, order);
  // Starts below any key of the table, so the first page passes the strict comparison too.
  std::pair<int, int> last{-1, -1};
  // Leaves out the two generated pages, whose fallback key says nothing about their place. Adding
  // 2 to i, rather than subtracting it from the unsigned size, can't wrap around.
  for (std::size_t i = 0; i + 2 < view.pages.size(); ++i) {
    auto key = page_order_key(view.pages[i].title);
    // Strictly less, so a title used twice fails, and so do two titles that both fall back to {6,
    // 0}.
    EXPECT_LT(last, key) << view.pages[i].title;  // every title is in the table, once
    last = key;
  }
  EXPECT_EQ(view.pages[0].id, "getting-started");
  // Headings of level 1 and 2 are used up or dropped by the split. One left in a page would mean
  // that the split missed it.
  for (const DocsPage& p : view.pages)
    for (const DocBlock& b : p.blocks)
      EXPECT_FALSE(b.kind == DocBlockKind::Heading && b.level <= 2) << p.title << ": " << b.text;
}

// A link whose text changes style comes back as several spans with the same target: [a *b*](t)
// gives two. Comparing with the last entry folds them into one. Since out is shared between calls,
// equal neighbours from two cells fold as well, which loses no target.
void collect_links(std::string_view text, std::vector<std::string>& out) {
  for (const DocSpan& s : parse_inlines(text))
    if (s.link && (out.empty() || out.back() != *s.link)) out.push_back(*s.link);
}

TEST(DocsPages, EveryLinkOfBothTextsNamesAPageOrAHeading) {
  DocsView view = build_docs_pages();
  // Notes which forms of link were met, so the test can't pass by finding no links at all.
  std::set<std::string> seen_prefixes;
  for (std::size_t i = 0; i < view.pages.size(); ++i) {
    // Resolving depends on the current page, whose own headings come first for a bare anchor, so
    // each page is made current before its links are tried.
    view.history = {DocsLocation{.page = i}};
    view.history_pos = 0;
    std::vector<std::string> links;
    for (const DocBlock& b : view.pages[i].blocks) {
      // The text of a code block is shown as it is, so brackets in a sample are not links. List
      // items and table cells keep their text in fields of their own and are walked separately.
      if (b.kind != DocBlockKind::Code) collect_links(b.text, links);
      for (const ListItem& item : b.items) collect_links(item.text, links);
      for (const std::string& cell : b.header) collect_links(cell, links);
      for (const auto& row : b.rows)
        for (const std::string& cell : row) collect_links(cell, links);
    }
    for (const std::string& link : links) {
      // Web addresses and other targets are passed over, as they name nothing inside the view.
      bool internal = link.starts_with("#") || link.starts_with("agents.md") || link.starts_with("guide.md");
      if (!internal) continue;
      std::size_t hash = link.find('#');
      // A link without a hash gives npos, and substr then keeps the whole of it: agents.md and
      // agents.md#joints both count as agents.md.
      seen_prefixes.insert(hash == 0 ? "#" : link.substr(0, hash));
      EXPECT_TRUE(resolve_doc_link(view, link).has_value()) << view.pages[i].title << ": " << link;
    }
  }
  // The walk saw the guide's links to the reference and the reference's own.
  EXPECT_TRUE(seen_prefixes.contains("agents.md"));
  EXPECT_TRUE(seen_prefixes.contains("#"));
}

TEST(DocsPages, IndexEntriesFollowHeadingsAndBlocks) {
  DocsView view = build_docs_pages(
      "", "## AI behaviors\nIntro *text*.\n\n### Conditions (`if`)\n- one\n- `two`\n\n```\nraw *code*\n```\n> quoted\n"
          "| H | I |\n|---|---|\n| c | **d** |\n## Scenes\n---\n");
  // Entries follow the sorted pages, which puts Scenes ahead of AI behaviors. A page's entry holds
  // the text up to its first inner heading, and the heading opens an entry with its own anchor.
  // Each piece of text is followed by a space. Inline marks are stripped from prose and cells but
  // kept in code, and the rule adds nothing. The generated pages have entries while still empty,
  // so their titles can be found.
  std::vector<DocsIndexEntry> want = {
      {"Overview", "", {}, 0},
      {"Scenes", "", {}, 1},
      {"AI behaviors", "Intro text. ", {}, 2},
      {"AI behaviors / Conditions (if)", "one two raw *code* quoted H I c d ", "conditions-if", 2},
      {"Command reference", "", {}, 3},
      {"Script API", "", {}, 4},
  };
  EXPECT_EQ(view.index, want);
}

DocsView search_fixture() {
  return build_docs_pages("", "## Scenes\nLights live in scenes with physics.\n### Lighting\nSun and sky and a lamp.\n"
                              "## Physics\nBodies fall; scenes hold them.\n### Joints\nHinges join lamps.\n");
}

// The query goes through the view because search_docs reads it from there and keeps the hits
// there; a second call replaces the first one's hits.
std::vector<std::string> hit_titles(DocsView& view, std::string text) {
  view.search_text = std::move(text);
  std::vector<std::string> out;
  for (const DocsSearchHit& h : search_docs(view)) out.push_back(h.title);
  return out;
}

TEST(DocsSearch, WordsRanksAndOrder) {
  DocsView view = search_fixture();
  struct Case {
    const char* text;
    Titles want;
  };
  // A title equal to the query leads, then titles that contain it, then hits in the text. So light
  // puts Scenes / Lighting ahead of Scenes, where just the text has Lights. Equal ranks keep the
  // index order. Case is ignored and parts of words count. With several words all must be in the
  // same entry, in any order, but they may be split between title and text: physics lamps finds
  // Physics / Joints.
  const Case cases[] = {
      {"   ", {}},
      {"nothing-here", {}},
      {"scenes", {"Scenes", "Scenes / Lighting", "Physics"}},
      {"physics", {"Physics", "Physics / Joints", "Scenes"}},
      {"LAMP", {"Scenes / Lighting", "Physics / Joints"}},
      {"lamp  sun", {"Scenes / Lighting"}},
      {"sun lamp", {"Scenes / Lighting"}},
      {"joints hinges", {"Physics / Joints"}},
      {"physics lamps", {"Physics / Joints"}},
      {"light", {"Scenes / Lighting", "Scenes"}},
  };
  for (const Case& c : cases) EXPECT_EQ(hit_titles(view, c.text), c.want) << c.text;
}

TEST(DocsSearch, HitsAreCachedPerNormalisedText) {
  DocsView view = search_fixture();
  view.search_text = "lamp";
  // The address of the hits is kept to see whether the list was built anew. New storage could by
  // chance get the same address, so the changed snippet serves as a second sign.
  const DocsSearchHit* first = search_docs(view).data();
  EXPECT_EQ(view.hits_text, "lamp");
  view.hits[0].snippet = "marker";  // a recomputation would overwrite it
  // Trimmed and in lower case this is lamp again, so the stored hits are used.
  view.search_text = "  LAMP ";
  EXPECT_EQ(search_docs(view).data(), first);
  EXPECT_EQ(view.hits[0].snippet, "marker");
  // Rebuilding must forget the text of the stored hits. Otherwise the same query would go on
  // showing results from the old index.
  rebuild_docs_index(view);
  EXPECT_TRUE(view.hits_text.empty());
  EXPECT_NE(search_docs(view)[0].snippet, "marker");
}

TEST(DocsSearch, Snippets) {
  std::string long_text;
  // Gives word0 to word19 with three spaces between them. The hit on word10 lies far enough from
  // both ends for the snippet to be cut on both sides.
  for (int i = 0; i < 20; ++i) long_text += "word" + std::to_string(i) + "   ";
  DocsView view = build_docs_pages("", "## Scenes\n" + long_text + "\n## Physics\nshort target text\n## Models\nécrit " +
                                           std::string(40, 'x') + " needle");
  view.search_text = "word10";
  ASSERT_EQ(search_docs(view).size(), 1u);
  // Refers into the stored hits, so it is good only until the next search replaces them.
  const std::string& snippet = view.hits[0].snippet;
  EXPECT_TRUE(snippet.starts_with("...")) << snippet;
  EXPECT_TRUE(snippet.ends_with("...")) << snippet;
  EXPECT_NE(snippet.find("word10 word11"), std::string::npos) << snippet;  // white space collapsed
  view.search_text = "target";
  EXPECT_EQ(search_docs(view)[0].snippet, "short target text");
  view.search_text = "needle";
  // The snippet starts 30 characters ahead of the hit: 29 x and one space. It ends with the text,
  // so no dots follow. The accented letter takes two bytes, so mixing byte and character positions
  // would change the number of x.
  EXPECT_EQ(search_docs(view)[0].snippet, "..." + std::string(29, 'x') + " needle");
}

TEST(DocsLinks, ResolveDocLink) {
  // Two clashes are built in: requirements is a page id and also a heading under Scenes, and
  // shared is a heading on pages 1 and 3.
  DocsView view = build_docs_pages("## Getting started\n## Requirements\n### Shared\n",
                                   "ref\n## Scenes\n### Lights\n### Shared\n### requirements\n## Physics\n### Joints\n");
  // Pages: 0 Getting started, 1 Requirements, 2 Overview, 3 Scenes, 4 Physics, 5 and 6 generated.
  struct Case {
    std::size_t current;
    const char* target;
    std::optional<DocsLocation> want;
  };
  using L = DocsLocation;
  // A location is the anchor, then the page. A bare file name leads to the first page of its text,
  // which for agents.md is the Overview at 2. The name must end there or at a hash, so agents.mdx
  // is no match. The third row stands on page 3, which has a requirements heading itself, and
  // still goes to the page of that id. From page 4, which has no shared heading, the first page in
  // order that has one is taken.
  const Case cases[] = {
      {0, "", {}},
      {0, "guide.md", L{{}, 0}},
      {3, "guide.md#requirements", L{{}, 1}},
      {0, "agents.md", L{{}, 2}},
      {0, "agents.md#joints", L{"joints", 4}},
      {0, "agents.mdx", {}},
      {0, "agents.md/x", {}},
      {0, "#requirements", L{{}, 1}},  // a page id wins over a heading anchor
      {0, "#shared", L{"shared", 1}},
      {3, "#shared", L{"shared", 3}},  // the current page's heading first
      {4, "#shared", L{"shared", 1}},
      {0, "#lights", L{"lights", 3}},
      {0, "#nowhere", {}},
      {0, "scenes", {}},
      {0, "https://example.org", {}},
      {0, "#script-api", L{{}, 6}},
  };
  for (const Case& c : cases) {
    view.history = {L{{}, c.current}};
    view.history_pos = 0;
    EXPECT_EQ(resolve_doc_link(view, c.target), c.want) << c.current << " " << c.target;
  }
}

TEST(DocsLinks, ExtensionFilesResolveWithinTheirExtension) {
  DocsView view = build_docs_pages("", "## Scenes\n### Setup\n");
  // The added pages share the id x, so the cases can reach them just by origin or heading. The
  // returned position stays right because later pages are added behind.
  auto add = [&](const char* ext, const char* path, const char* text) {
    DocsPage page{.id = "x", .title = path, .group = "More", .blocks = parse_markdown(text),
                  .origin = DocsOrigin{ext, path}};
    view.pages.push_back(std::move(page));
    return view.pages.size() - 1;
  };
  std::size_t a_readme = add("a", "README.md", "## Setup\n");
  std::size_t a_usage = add("a", "docs/Usage.md", "### Setup\n");
  add("b", "other.md", "");
  // The pages were pushed straight into the view, so the index has to be brought up to date here.
  rebuild_docs_index(view);
  using L = DocsLocation;
  struct Case {
    std::size_t current;
    const char* target;
    std::optional<DocsLocation> want;
  };
  // Paths match without regard to case and after leading ./ parts are dropped. A hash with nothing
  // behind it gives an empty anchor, which differs from no anchor. Extension a can't reach
  // other.md, which belongs to b, and page 0 has no origin, so a path from there finds nothing.
  // The setup anchor exists on three pages, and the README's own one wins.
  const Case cases[] = {
      {a_readme, "./././DOCS/usage.MD#setup", L{"setup", a_usage}},
      {a_readme, "docs/usage.md", L{{}, a_usage}},
      {a_readme, "docs/usage.md#", L{"", a_usage}},
      {a_readme, "other.md", {}},
      {a_readme, "http://x/usage.md", {}},
      {a_readme, "#setup", L{"setup", a_readme}},
      {0, "docs/usage.md#setup", {}},
  };
  for (const Case& c : cases) {
    view.history = {L{{}, c.current}};
    view.history_pos = 0;
    EXPECT_EQ(resolve_doc_link(view, c.target), c.want) << c.current << " " << c.target;
  }
}

TEST(DocsHistory, NavigateBackAndForward) {
  DocsView view = build_docs_pages("", "## Scenes\n## Physics\n## Models\n");
  // Pages: 0 Overview, 1 Scenes, 2 Physics, 3 Models, 4 and 5 generated.
  view.navigate({{}, 99});
  // Page 99 doesn't exist, so the call changes neither the history nor the pending scroll.
  EXPECT_EQ(view.history.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(view.pending_scroll));
  view.navigate({{}, 0});  // the current place again only scrolls
  EXPECT_EQ(view.history.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<ScrollTop>(view.pending_scroll));
  view.navigate({"a", 1});
  view.navigate({"a", 1});
  // The repeated call added no entry: the start and page 1 are the two.
  EXPECT_EQ(view.history.size(), 2u);
  EXPECT_EQ(std::get<std::string>(view.pending_scroll), "a");
  view.navigate({{}, 2});
  view.navigate({{}, 3});
  EXPECT_FALSE(view.can_forward());
  // The history holds pages 0, 1, 2 and 3 with the position at 3; two steps back lead to page 1.
  view.back();
  view.back();
  EXPECT_EQ(view.current(), (DocsLocation{"a", 1}));
  // Going back asks for the scroll again, so the reader returns to the heading and not just to its
  // page.
  EXPECT_EQ(std::get<std::string>(view.pending_scroll), "a");
  view.forward();
  EXPECT_EQ(view.current().page, 2u);
  view.back();
  view.navigate({{}, 4});  // drops the two later entries
  EXPECT_EQ(view.history, (std::vector<DocsLocation>{{{}, 0}, {"a", 1}, {{}, 4}}));
  EXPECT_FALSE(view.can_forward());
  // At the newest entry this does nothing. The last of the three back calls below likewise stays
  // at 0, where an unsigned position would otherwise wrap around.
  view.forward();
  EXPECT_EQ(view.history_pos, 2u);
  view.back();
  view.back();
  view.back();
  EXPECT_EQ(view.history_pos, 0u);
  EXPECT_FALSE(view.can_back());
}

TEST(DocsLookup, FindsByTitleIdThenHeading) {
  DocsView view = build_docs_pages();
  struct Case {
    const char* request;
    const char* title;
    std::optional<std::string> anchor;
  };
  // Spaces around the request and its case don't matter. A page found by title or id comes without
  // an anchor; a heading gives its page and its anchor. Headings are compared as plain text, so
  // conditions (if) matches although the source puts if in backticks.
  const Case cases[] = {
      {"Your first game", "Your first game", {}},
      {"  COMMAND REFERENCE ", "Command reference", {}},
      {"command-reference", "Command reference", {}},
      {"open-worlds-terra", "Open worlds (Terra)", {}},
      {"conditions (if)", "AI behaviors", "conditions-if"},
      {"Ragdolls", "Physics", "ragdolls"},
  };
  for (const Case& c : cases) {
    auto got = find_docs_page(view, c.request);
    // Stops here on a refusal, since there is then no location to read below.
    ASSERT_TRUE(got) << c.request << ": " << got.error().message;
    EXPECT_EQ(view.pages[got->page].title, c.title) << c.request;
    EXPECT_EQ(got->anchor, c.anchor) << c.request;
  }
}

TEST(DocsLookup, RefusalListsTheTitlesItsWordsName) {
  DocsView view = build_docs_pages("", "## Scenes\n## Scene editor\n## Physics\n");
  struct Case {
    const char* request;
    const char* message;
  };
  // The message quotes the trimmed request in its own case. Scene is part of two titles and thing
  // of none, so those two are listed in page order. When no word is part of a title, the list
  // falls back to all of them.
  const Case cases[] = {
      {" Scene thing ", "no Docs page \"Scene thing\"; pages: Scenes, Scene editor"},
      {"zz qq", "no Docs page \"zz qq\"; pages: Overview, Scenes, Physics, Scene editor, Command reference, Script API"},
      {"nothing matches", "no Docs page \"nothing matches\"; pages: Overview, Scenes, Physics, Scene editor, "
                          "Command reference, Script API"},
  };
  for (const Case& c : cases) {
    auto got = find_docs_page(view, c.request);
    ASSERT_FALSE(got) << c.request;
    EXPECT_EQ(got.error().message, c.message);
  }
}

}  // namespace
}  // namespace hv::editor

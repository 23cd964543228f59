// The editor state's Docs view: built once with the stored panel widths,
// opened by an agent's page request, the widths it hands back to save,
// and the game's pages it asks for once.

#include <gtest/gtest.h>

#include <algorithm>

#include "editor/queries/scene_queries.h"
#include "editor/state/docs_request.h"
#include "editor/tests/fake_game.h"

namespace hv::editor {
namespace {

using testing::FakeGame;

TEST(DocsState, TheViewIsBuiltOnceWithTheStoredWidths) {
  FakeGame g;
  // The view doesn't exist until docs_view is first called. The stored width is set ahead of that
  // call because the view takes it when it is built.
  EXPECT_FALSE(g.state.docs);
  g.state.prefs.panels.docs_nav = 300;
  DocsView& view = g.state.docs_view();
  EXPECT_EQ(view.nav_width, 300);
  // A width that was never stored stays unset, which leaves the default to the layout.
  EXPECT_FALSE(view.outline_width);
  // Serves as a mark: a view built anew would have lost the text.
  view.search_text = "kept";
  EXPECT_EQ(g.state.docs_view().search_text, "kept");
  EXPECT_EQ(&g.state.docs_view(), &view);
}

TEST(DocsState, PanelSizesToSaveComeFromTheView) {
  FakeGame g;
  g.state.prefs.panels.docs_nav = 300;
  g.state.prefs.panels.code_explorer = 250;
  EXPECT_EQ(g.state.docs_panel_sizes(), g.state.prefs.panels) << "no view yet: the stored sizes stay";
  DocsView& view = g.state.docs_view();
  // An unset width must replace the stored 300 in the sizes to save, or the old width would come
  // back next time.
  view.nav_width.reset();  // a double click on the splitter
  view.outline_width = 400;
  PanelSizes sizes = g.state.docs_panel_sizes();
  EXPECT_FALSE(sizes.docs_nav);
  EXPECT_EQ(sizes.docs_outline, 400);
  // The view has no part in this width, so it passes through from the stored sizes.
  EXPECT_EQ(sizes.code_explorer, 250);
}

TEST(DocsState, AnAgentsPageRequestOpensTheDocsView) {
  FakeGame g;
  auto title = g.state.open_docs_page(" ragdolls ");
  ASSERT_TRUE(title) << title.error().message;
  // The request matched a heading, but the answer names the page it is on.
  EXPECT_EQ(*title, "Physics");
  EXPECT_EQ(g.state.view, EditorView::Docs);
  DocsView& view = *g.state.docs;
  EXPECT_EQ(view.current().anchor, "ragdolls");
  EXPECT_EQ(std::get<std::string>(view.pending_scroll), "ragdolls");
  ASSERT_TRUE(g.state.open_docs_page("Ragdolls"));
  // The two entries are the start and the heading, so both requests together added one.
  EXPECT_EQ(view.history.size(), 2u) << "the current place again adds no history";

  // Leaves the Docs view first, so that a refused request switching to it would be noticed.
  g.state.view = EditorView::Scene;
  auto refused = g.state.open_docs_page("no such words");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().message.starts_with("no Docs page \"no such words\"; pages: Getting started, "))
      << refused.error().message;
  EXPECT_EQ(g.state.view, EditorView::Scene);
  EXPECT_EQ(view.history.size(), 2u);
}

}  // namespace
}  // namespace hv::editor

namespace hv::editor {
namespace {

TEST(DocsState, TheDocsViewAsksTheGameOnceAndPlacesTheAnswers) {
  testing::FakeGame g;
  g.state.view = EditorView::Docs;
  answer_docs_requests(g.state);
  // Taking the requests also empties the game's queue, so the later empty take proves that nothing
  // more was sent.
  std::vector<engine::AgentRequest> sent = g.take();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].name, "help");
  EXPECT_EQ(sent[1].name, "api");
  EXPECT_EQ(sent[2].name, "extensions");
  for (const engine::AgentRequest& r : sent) EXPECT_EQ(testing::args_text(r), "{}");
  answer_docs_requests(g.state);
  EXPECT_TRUE(g.take().empty()) << "asked once per view";
  EXPECT_EQ(g.state.docs_requests.size(), 3u);

  // The second request is answered ahead of the first, so each answer has to find its page by its
  // request and not by arrival.
  g.fail(sent[1], "the script host stopped");
  g.answer(sent[0], "{\"commands\": [{\"cmd\": \"wait\", \"args\": \"ms\"}]}");
  answer_docs_requests(g.state);
  EXPECT_EQ(g.state.docs_requests.size(), 1u) << "the answered ones are taken out";
  const DocsView& view = *g.state.docs;
  // An unknown id gives the text missing, because an empty result would look like a page that is
  // done waiting.
  const auto status = [&](std::string_view id) {
    for (const DocsPage& p : view.pages)
      if (p.id == id) return p.status;
    return std::optional<std::string>("missing");
  };
  EXPECT_EQ(status("script-api"), "The game did not answer: the script host stopped");
  EXPECT_EQ(status("command-reference"), std::nullopt) << "built from the answer";
  const auto reference = std::find_if(view.pages.begin(), view.pages.end(),
                                      [](const DocsPage& p) { return p.id == "command-reference"; });
  // Must stop here if the page isn't found, as the iterator is read next.
  ASSERT_NE(reference, view.pages.end());
  EXPECT_FALSE(reference->blocks.empty());
  // A request the game drops goes without a change.
  { engine::AgentRequest dropped = std::move(sent[2]); }
  // The request was moved into the block above and destroyed there without an answer. The next
  // call notices this and takes out the last open entry.
  answer_docs_requests(g.state);
  EXPECT_TRUE(g.state.docs_requests.empty());
}

TEST(DocsState, WithoutAGameTheRequestsCloseAndThePagesWait) {
  EditorState s;  // no channel to the game
  s.view = EditorView::Docs;
  answer_docs_requests(s);
  // Set although there was no game to ask, so the view counts as having asked and nothing is left
  // open.
  EXPECT_TRUE(s.docs->pages_requested);
  EXPECT_TRUE(s.docs_requests.empty());
  // The generated pages are the last two, so this is the command reference, still showing its
  // waiting line rather than an error.
  EXPECT_EQ(s.docs->pages[s.docs->pages.size() - 2].status, std::string(kReadingFromTheGame));
}

}  // namespace
}  // namespace hv::editor

// The editor state's Docs view: built once with the stored panel widths,
// opened by an agent's page request, and the widths it hands back to save.

#include <gtest/gtest.h>

#include "editor/tests/fake_game.h"

namespace hv::editor {
namespace {

using testing::FakeGame;

TEST(DocsState, TheViewIsBuiltOnceWithTheStoredWidths) {
  FakeGame g;
  EXPECT_FALSE(g.state.docs);
  g.state.prefs.panels.docs_nav = 300;
  DocsView& view = g.state.docs_view();
  EXPECT_EQ(view.nav_width, 300);
  EXPECT_FALSE(view.outline_width);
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
  view.nav_width.reset();  // a double click on the splitter
  view.outline_width = 400;
  PanelSizes sizes = g.state.docs_panel_sizes();
  EXPECT_FALSE(sizes.docs_nav);
  EXPECT_EQ(sizes.docs_outline, 400);
  EXPECT_EQ(sizes.code_explorer, 250);
}

TEST(DocsState, AnAgentsPageRequestOpensTheDocsView) {
  FakeGame g;
  auto title = g.state.open_docs_page(" ragdolls ");
  ASSERT_TRUE(title) << title.error().message;
  EXPECT_EQ(*title, "Physics");
  EXPECT_EQ(g.state.view, EditorView::Docs);
  DocsView& view = *g.state.docs;
  EXPECT_EQ(view.current().anchor, "ragdolls");
  EXPECT_EQ(std::get<std::string>(view.pending_scroll), "ragdolls");
  ASSERT_TRUE(g.state.open_docs_page("Ragdolls"));
  EXPECT_EQ(view.history.size(), 2u) << "the current place again adds no history";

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

// Where the Workshop's floating pieces put what they draw, in a headless
// pass of the whole Workshop on a 1280x720 screen whose region starts under
// a 34-point title bar: the completion popup's detail after its label, the
// name and close prompts on the screen, and the find bar's buttons, which
// stay put while the match count changes.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "code/view/workshop_view.h"
#include "ui/tests/headless_pass.h"
#include "ui/widgets/text_layout.h"

namespace hv::code {
namespace {

class WorkshopPlacements : public ::testing::Test {
 protected:
  WorkshopPlacements() { ui::trace_painted_texts(&texts_); }
  ~WorkshopPlacements() override { ui::trace_painted_texts(nullptr); }

  void frame(float x = 1200, float y = 700, bool down = false) {
    texts_.clear();
    ui_.mouse(x, y, down);
    ui_.bare_pass([&] { draw_workshop(w_, v_, region_); });
  }
  void click(ImVec2 at) {
    frame(at.x, at.y, false);
    frame(at.x, at.y, true);
    frame(at.x, at.y, false);
  }
  CodeDocument& open(std::string_view text) {
    w_.documents.push_back(CodeDocument::from_file_text("scripts/game.luau", text, 1, {}));
    w_.current = w_.documents.size() - 1;
    return w_.documents.back();
  }
  // The rectangle of the last painted text that reads `text`.
  std::optional<ui::Rect> painted(std::string_view text) const {
    std::optional<ui::Rect> found;
    for (const ui::PaintedText& t : texts_)
      if (t.text == text) found = t.rect;
    return found;
  }
  ImRect window_rect(const char* name) const {
    const ImGuiWindow* shown = ImGui::FindWindowByName(name);
    return shown && shown->Active ? shown->Rect() : ImRect{};
  }

  ui::test::HeadlessUi ui_;
  CodeWorkspace w_;
  WorkshopView v_;
  std::vector<ui::PaintedText> texts_;
  const ui::Rect region_{{0, 34}, {1280, 720}};
};

// The detail begins 14 points after its own label, however long either is;
// one too long for the row runs on under the window's edge.
TEST_F(WorkshopPlacements, ACompletionsDetailStartsAfterItsLabel) {
  CodeDocument& d = open("pl");
  d.anchor = d.head = 2;
  w_.completions = CompletionList{{{"play_sound", "play_sound(name, opts?) -> int", {}},
                                   {"play_motion", "e.play_motion(name, speed?) or play_motion(entity, name)", {}},
                                   {"pl", "", {}},
                                   {"play_animation_blended_with_a_long_name", "x", {}}},
                                  0, 0};
  for (int i = 0; i < 3; ++i) frame();
  ASSERT_TRUE(v_.completion_anchor) << "the popup is open";
  const ImRect popup = window_rect("##halvern-code-completion");
  ASSERT_GT(popup.GetWidth(), 0);
  for (const CompletionItem& item : w_.completions->items) {
    SCOPED_TRACE(item.label);
    const std::optional<ui::Rect> label = painted(item.label);
    ASSERT_TRUE(label);
    EXPECT_FLOAT_EQ(label->min.x, popup.Min.x + 10);
    if (item.detail.empty()) continue;
    const std::optional<ui::Rect> detail = painted(item.detail);
    ASSERT_TRUE(detail) << "painted, though the window may cut it";
    EXPECT_FLOAT_EQ(detail->min.x, label->max.x + 14);
    EXPECT_NEAR(detail->centre().y, label->centre().y, 1) << "on the label's row";
  }
  const ui::Rect long_detail = *painted(w_.completions->items[1].detail);
  EXPECT_GT(long_detail.max.x, popup.Max.x) << "not shortened to fit";
}

// The name prompt hangs 96 points under the screen's top edge; the close
// prompt's centre is 40 points above the screen's. Both are centred across.
TEST_F(WorkshopPlacements, ThePromptsSitWhereTheScreenPutsThem) {
  open("local a = 1\n");
  struct Case {
    const char* what;
    FilePrompt prompt;
    const char* title;
  };
  const Case cases[] = {
      {"new file", prompt::NewFile{"scripts/", true}, "New File"},
      {"rename", prompt::Rename{"scripts/game.luau", "scripts/game.luau", true}, "Rename"},
      {"delete", prompt::DeleteFile{"scripts/game.luau"}, "Delete File"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    w_.file_prompt = c.prompt;
    for (int i = 0; i < 3; ++i) frame();
    const ImRect shown = window_rect("##halvern-code-name-prompt");
    ASSERT_GT(shown.GetWidth(), 0);
    EXPECT_FLOAT_EQ(shown.Min.y, 96);
    EXPECT_NEAR(shown.GetCenter().x, 640, 0.5f);
    const std::optional<ui::Rect> title = painted(c.title);
    ASSERT_TRUE(title);
    EXPECT_TRUE(shown.Contains(ImVec2(title->min.x, title->min.y))) << "its title is inside it";
    w_.file_prompt.reset();
    frame();
  }

  w_.close_prompt = "scripts/game.luau";
  for (int i = 0; i < 3; ++i) frame();
  const ImRect shown = window_rect("##halvern-code-close-prompt");
  ASSERT_GT(shown.GetHeight(), 0);
  EXPECT_NEAR(shown.GetCenter().y, 360 - 40, 0.5f);
  EXPECT_NEAR(shown.GetCenter().x, 640, 0.5f);
  const std::optional<ui::Rect> title = painted("Save changes to game.luau?");
  ASSERT_TRUE(title);
  EXPECT_LT(title->max.y, 360 - 40) << "its title above the screen's middle";
}

// Whatever the count reads, the buttons after it keep their places, so a
// second click on "Aa" at the same point turns match case off again.
TEST_F(WorkshopPlacements, TheFindBarsButtonsStayPutWhileTheCountChanges) {
  const std::string glyphs[] = {ui::icon_glyph(0xE316), ui::icon_glyph(0xE313), ui::icon_glyph(0xE881), "Aa",
                                ui::icon_glyph(0xE5CD)};
  auto buttons = [&] {
    std::vector<ui::Rect> out;
    for (const std::string& g : glyphs) {
      const std::optional<ui::Rect> r = painted(g);
      EXPECT_TRUE(r) << g;
      out.push_back(r.value_or(ui::Rect{}));
    }
    return out;
  };
  auto same = [](const std::vector<ui::Rect>& a, const std::vector<ui::Rect>& b) {
    for (std::size_t i = 0; i < a.size(); ++i) {
      EXPECT_FLOAT_EQ(a[i].min.x, b[i].min.x) << "button " << i;
      EXPECT_FLOAT_EQ(a[i].min.y, b[i].min.y) << "button " << i;
    }
  };
  open("local n = 1\n" + std::string(120, 'x') + "\n");
  w_.find.bar_open = true;
  struct Case {
    const char* query;
    const char* count;
  };
  const Case cases[] = {{"", "No Results"}, {"N", "1 of 1"}, {"x", "1 of 120"}, {"q", "No Results"}};
  std::optional<std::vector<ui::Rect>> first;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    w_.find.query = c.query;
    frame();
    frame();
    ASSERT_TRUE(painted(c.count)) << c.count;
    if (!first) first = buttons();
    else same(*first, buttons());
  }

  // "1 of 1" becomes "No Results" with the first click; the second, at the
  // same point, is "Aa"'s again.
  w_.find.query = "N";
  frame();
  frame();
  ASSERT_TRUE(painted("1 of 1"));
  const ImVec2 aa = painted("Aa")->centre();
  click(aa);
  frame();
  EXPECT_TRUE(w_.find.match_case);
  ASSERT_TRUE(painted("No Results"));
  click(aa);
  frame();
  EXPECT_FALSE(w_.find.match_case) << "the second click turned match case off";
  EXPECT_TRUE(w_.find.bar_open) << "not the close button";
  EXPECT_FALSE(w_.find.replace_mode) << "not the replace toggle";
  EXPECT_TRUE(painted("1 of 1"));
}

}  // namespace
}  // namespace hv::code

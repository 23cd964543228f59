// The collaboration pop-up's rules that need no window: where it hangs,
// the invite button's count, the people's order and texts, and the rows
// of files too big to share, and status texts kept within its width.

#include <gtest/gtest.h>

#include "editor/collab/invite_label.h"
#include "editor/collab_view/collab_pieces.h"
#include "editor/collab_view/collab_popups.h"
#include "editor/values/theme_places.h"
#include "ui/tests/headless_pass.h"

namespace hv::editor {
namespace {

TEST(CollabView, ThePopUpHangsUnderTheButtonInsideTheWindow) {
  struct Case {
    float anchor_right, left, right, x;
  };
  const Case cases[] = {
      {1000, 0, 1280, 680},  // right end at the button's
      {100, 0, 1280, 4},     // a button at the far left: 4 from the edge
      {1280, 0, 1280, 956},  // at the far right: never nearer than 4 to the edge
      {1280, 0, 300, 4},     // a window narrower than the pop-up
      {700, 200, 1000, 380}, // a content area that does not start at 0
      {300, 200, 1000, 204},
  };
  for (const Case& c : cases)
    EXPECT_EQ(invite_popup_x(c.anchor_right, c.left, c.right), c.x) << c.anchor_right << " " << c.right;
}

TEST(CollabView, TheInviteButtonCountsEveryoneInTheRoom) {
  CollabClient c;
  EXPECT_EQ(invite_button_label(c), "Invite");
  c.peers[2] = {"m2", "Bo", false};
  EXPECT_EQ(invite_button_label(c), "Invite") << "not in a room";
  c.phase = CollabPhase::Live;
  EXPECT_EQ(invite_button_label(c), "Invite (2)");
  c.peers[3] = {"m3", "Cy", false};
  EXPECT_EQ(invite_button_label(c), "Invite (3)");
  c.peers.clear();
  EXPECT_EQ(invite_button_label(c), "Invite") << "alone in the room";
}

TEST(CollabView, PeopleOwnersFirstWithTheirStatus) {
  const std::vector<ProjectMember> listed = {
      {"a", "A", false, true}, {"b", "B", true, false}, {"c", "C", false, false}, {"d", "D", true, true}};
  std::vector<std::string> order;
  for (const ProjectMember& m : members_owners_first(listed)) order.push_back(m.name + ": " + member_status_text(m));
  EXPECT_EQ(order, (std::vector<std::string>{"B: Owner, Offline", "D: Owner, Online", "A: Online", "C: Offline"}));
}

TEST(CollabView, ALongNameLeavesTheStatusInTheRow) {
  ui::test::HeadlessUi ui(ui::test::distinct_theme());
  float left = 0;
  ui.pass([&] {
    left = ImGui::GetCursorScreenPos().x;
    collab_member_row({"m", std::string(64, 'W'), true, true});
  });
  const ImRect status = ui::test::drawn_bounds(theme_col32(Colour::TextFaint));
  const ImRect name = ui::test::drawn_bounds(theme_col32(Colour::TextBright));
  ASSERT_LT(status.Min.x, status.Max.x) << "the status is drawn";
  EXPECT_LE(status.Max.x, left + kCollabWidth);
  EXPECT_LT(name.Max.x, status.Min.x);
}

TEST(CollabView, FilesTooBigToShareShowTheirSize) {
  EXPECT_EQ(unsynced_file_text("sounds/theme.ogg", 16'500'000), "sounds/theme.ogg  16.5 MB");
  EXPECT_EQ(unsynced_file_text("a.bin", 17'000'000), "a.bin  17.0 MB");
  EXPECT_EQ(unsynced_file_text("b.bin", 16'777'217), "b.bin  16.8 MB");
}

TEST(CollabView, StatusTextsWrapWithinThePopUp) {
  // How a resumed copy came up to date, and a refusal, each longer than a line.
  for (const CollabStatus& status :
       {CollabStatus{"Up to date: 12 files changed, 3 replaced copies kept in .halvern/collab-conflicts", false},
        CollabStatus{"The owner is not online; try again when they host, or ask them for a new code", true}}) {
    SCOPED_TRACE(status.text);
    ui::test::HeadlessUi ui(ui::test::distinct_theme());
    float left = 0, below = 0;
    ui.pass([&] {
      left = ImGui::GetCursorScreenPos().x;
      const float top = ImGui::GetCursorScreenPos().y;
      collab_status_line(status);
      below = ImGui::GetCursorScreenPos().y - top;
    });
    const ImRect box = ui::test::drawn_bounds(theme_col32(status.error ? Colour::Danger : Colour::TextMuted));
    ASSERT_LT(box.Min.x, box.Max.x);
    EXPECT_LE(box.Max.x, left + kCollabWidth);
    EXPECT_GT(box.GetHeight(), 20) << "two lines";
    EXPECT_GE(below, box.GetHeight()) << "the rows after it start below it";
  }
}

}  // namespace
}  // namespace hv::editor

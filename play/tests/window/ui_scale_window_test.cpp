// The editor's UI scale from editor.json, as the program applies it once at
// its start: clicks land on the grown controls, and the brand mark is the
// bitmap of the grown pixel density. Its pictures are in
// editor_pictures_test.cpp.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/fs/files.h"
#include "play/tests/window/editor_window.h"
#include "ui/kit/kit.h"

namespace hv::play::testing {
namespace {

// Clicks land where the grown controls are drawn: the title bar's tabs at
// 1.5, driven through the X server; the mark's texture is the 42 x 19
// bitmap's, made once.
TEST(UiScaleWindow, ClicksLandOnTheGrownControls) {
  EditorWindow w;
  HV_NEED_DISPLAY(w.x());
  w.make_game(fs::temp_directory_path() / ("hv-ui-scale-window-" + std::to_string(::getpid())));
  const fs::path prefs = w.root() / "config" / "Halvern Engine" / "config" / "editor.json";
  ASSERT_TRUE(write_file_atomic(prefs, R"({"ui_scale": 1.5})"));
  constexpr float kScale = 1.5f;
  auto at = [&w](const std::string& name) {
    const editor::ScreenRect& r = w.state().control_spots.at(name);
    // The window's points are the UI's times the scale.
    return std::pair{(r.x0 + r.x1) / 2 * kScale, (r.y0 + r.y1) / 2 * kScale};
  };
  std::vector<Step> script{wait_for([&] { return w.state().editing && !w.state().control_spots.empty(); }), passes(3),
                           once([&] {
                             EXPECT_FLOAT_EQ(w.state().window_rect.width(), 900 / kScale);
                             EXPECT_FLOAT_EQ(ImGui::GetIO().DisplayFramebufferScale.x, kScale);
                           })};
  append(script, w.click_at([&] { return at("Workshop"); }));
  script.push_back(wait_for([&] { return w.state().view == editor::EditorView::Workshop; }));
  append(script, w.click_at([&] { return at("Docs"); }));
  script.push_back(wait_for([&] { return w.state().view == editor::EditorView::Docs; }));
  append(script, w.click_at([&] { return at("Scene"); }));
  script.push_back(wait_for([&] { return w.state().view == editor::EditorView::Scene; }));
  script.push_back(once([&] {
    const ui::KitRecord* kit = ui::kit_record();
    ASSERT_TRUE(kit);
    std::vector<std::string> marks;
    for (const auto& [name, handle] : kit->textures)
      if (name.starts_with("halvern-mark-")) marks.push_back(name);
    EXPECT_EQ(marks, std::vector<std::string>{"halvern-mark-42x19"});
  }));
  EXPECT_EQ(w.run({"--edit", "--size", "900x600"}, std::move(script)), 0);
  EXPECT_FALSE(w.failed());
  fs::remove_all(w.root());
}

}  // namespace
}  // namespace hv::play::testing

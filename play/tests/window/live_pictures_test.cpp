// Pictures of what live editing and the autosave add to the editor's
// window: the autosave band under the title bar, gone once the offer is.

#include "play/tests/window/editor_window.h"

namespace hv::play::testing {
namespace {

class LivePictures : public ::testing::Test {
 protected:
  void SetUp() override {
    HV_NEED_DISPLAY(w_.x());
    w_.make_game(fs::temp_directory_path() / ("hv-live-pictures-" + std::to_string(::getpid())));
  }
  void TearDown() override {
    if (const char* keep = std::getenv("HV_KEEP_PICTURES"))
      fs::copy(w_.game() / "shots", keep, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    fs::remove_all(w_.root());
  }
  editor::EditorState& s() { return w_.state(); }
  std::vector<Step> picture(const std::string& name) {
    return {once([this, name] { w_.picture("shots/" + name); }), wait_for([this] { return w_.picture_done(); })};
  }
  EditorWindow w_;
};

TEST_F(LivePictures, TheAutosaveBandOffersTheEditsBackUnderTheTitleBar) {
  editor::ScreenRect scene;
  std::vector<Step> script{wait_for([&] {
                             return s().editing && s().entity_list_received && s().view_camera && s().scene_rect &&
                                    s().pending_requests.empty();
                           }),
                           passes(3), once([&] {
                             s().autosave_offer = "2026-12-28 09:00:00 UTC";
                             scene = *s().scene_rect;
                           }),
                           passes(3)};
  for (Step& st : picture("band.png")) script.push_back(std::move(st));
  script.push_back(once([&] { s().autosave_offer.reset(); }));
  script.push_back(passes(3));
  for (Step& st : picture("gone.png")) script.push_back(std::move(st));
  EXPECT_EQ(w_.run({"--edit", "--size", "1280x720"}, std::move(script)), 0);

  const std::optional<asset::PngRgba> band = read_picture(w_.game() / "shots" / "band.png");
  const std::optional<asset::PngRgba> gone = read_picture(w_.game() / "shots" / "gone.png");
  ASSERT_TRUE(band && gone);
  const int x0 = int(scene.x0), y0 = int(scene.y0), x1 = int(scene.x1);
  const Rgba fill = pixel_of(*band, x1 - 6, y0 + 3);
  EXPECT_EQ(fill, (Rgba{36, 37, 40, 255})) << "the band's fill, at its right end";
  for (int y : {y0 + 1, y0 + 18, y0 + 34}) EXPECT_EQ(pixel_of(*band, x1 - 6, y), fill) << y;
  // Under the band the world shows again.
  EXPECT_NE(pixel_of(*band, x1 - 6, y0 + 40), fill);
  // The warning badge leads the row, then the bright text of "Autosaved ...".
  int warm = 0, bright = 0;
  for (int y = y0 + 6; y < y0 + 30; ++y) {
    for (int x = x0 + 8; x < x0 + 110; ++x) {
      const Rgba c = pixel_of(*band, x, y);
      warm += c[0] > 150 && c[1] > 120 && c[2] + 50 < c[0];  // the warning colour and its outline
    }
    for (int x = x0 + 120; x < x0 + 300; ++x) bright += pixel_of(*band, x, y)[0] > 170;
  }
  EXPECT_GT(warm, 20) << "the Unsaved Edits badge";
  EXPECT_GT(bright, 60) << "the Autosaved label";
  // With the offer gone, so is the band.
  EXPECT_NE(pixel_of(*gone, x1 - 6, y0 + 3), fill);
}

}  // namespace
}  // namespace hv::play::testing

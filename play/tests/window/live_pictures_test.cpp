// Pictures of what live editing and the autosave add to the editor's
// window: the autosave band under the title bar, gone once the offer is.

#include "code/workspace/requests.h"
#include "code/workspace/workspace.h"
#include "editor/collab/live_session.h"
#include "editor/presence/cursor_overlay.h"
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
    w_.keep_pictures_and_remove();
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
  // The band spans the window under the title bar, over the docks' tops.
  const int x0 = 0, y0 = int(scene.y0), x1 = 1280;
  const Rgba fill = pixel_of(*band, x1 - 6, y0 + 3);
  EXPECT_EQ(fill, (Rgba{36, 37, 40, 255})) << "the band's fill, at its right end";
  for (int y : {y0 + 1, y0 + 18, y0 + 34}) {
    EXPECT_EQ(pixel_of(*band, x1 - 6, y), fill) << y;
    EXPECT_EQ(pixel_of(*band, x0 + 3, y), fill) << "above the left dock, " << y;
  }
  // Under the band the world shows again.
  EXPECT_NE(pixel_of(*band, int(scene.x1) - 6, y0 + 40), fill);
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
  // With the offer gone, so is the band: the world comes up to the title bar.
  EXPECT_NE(pixel_of(*gone, int(scene.x1) - 6, y0 + 3), fill);
}

TEST_F(LivePictures, TheAgentsCursorWithItsPillAndAPeersInItsColour) {
  engine::OneShotReceiver<json::Value> viewport_reply;
  bool answered = false;
  std::optional<std::pair<float, float>> peer_at;
  std::optional<editor::ScreenRect> box, hidden_box;
  std::vector<Step> script{wait_for([&] {
                             return s().editing && s().entity_list_received && s().view_camera && s().scene_rect &&
                                    s().pending_requests.empty();
                           }),
                           passes(3), once([&] {
                             // As the agent asks for it: a cursor at the window's middle with a label.
                             json::Value args = json::Value::object();
                             args.set("cursor", json::Value::array({json::Value(0.5), json::Value(0.5)}));
                             args.set("label", "Placing a lamp");
                             auto [request, reply] = engine::CommandRequest::make("viewport", std::move(args));
                             s().to_sim->send(engine::app::Command{std::move(request)});
                             viewport_reply = std::move(reply);
                             // In a live session, a member says it points at the ground in front of the camera.
                             s().collab->live = editor::LiveSession::start(true, 1, std::nullopt, w_.game(), {});
                             s().collab->peers[3] = editor::RoomPeer{"m3", "Bo", false};
                             // It has a box of 1 x 1 x 1 selected, a little to the left.
                             s().collab->live->presence[3] = editor::PeerPresence{
                                 "Bo", {{7, {-1.5f, 0.5f, 1}, {1, 1, 1}}}, std::nullopt, editor::Vec3f{0, 0, 2}};
                             box = editor::peer_box_rect(s().window_rect, *s().view_camera, {-1.5f, 0.5f, 1}, {1, 1, 1});
                             // And one far to the right, where the inspector's dock covers the world.
                             for (float x = 3; x < 12 && !hidden_box; x += 0.5f) {
                               auto r = editor::peer_box_rect(s().window_rect, *s().view_camera, {x, 0.5f, 1}, {1, 1, 1});
                               if (r && r->x0 > s().scene_rect->x1 + 4) {
                                 hidden_box = r;
                                 s().collab->live->presence[3].selection.push_back({8, {x, 0.5f, 1}, {1, 1, 1}});
                               }
                             }
                             // The agent's cursor of long ago is gone.
                             s().set_remote_cursor("agent-old", "Old", {editor::CursorTargetKind::Window, {0.8f, 0.8f, 0}}, 0);
                             s().remote_cursors.back().changed -= std::chrono::seconds(301);
                             peer_at = w_.project({0, 0, 2});
                           }),
                           wait_for([&] {
                             std::optional<json::Value> answer;
                             answered = viewport_reply.poll(answer) == engine::OneShotReceiver<json::Value>::State::Ready;
                             return answered;
                           }),
                           passes(3)};
  for (Step& st : picture("cursors.png")) script.push_back(std::move(st));
  script.push_back(once([&] {
    EXPECT_EQ(s().remote_cursors.size(), 2u) << "the cursor 300 s old is gone";
  }));
  EXPECT_EQ(w_.run({"--edit", "--size", "1280x720"}, std::move(script)), 0);
  ASSERT_TRUE(answered);
  ASSERT_TRUE(peer_at);

  const std::optional<asset::PngRgba> p = read_picture(w_.game() / "shots" / "cursors.png");
  ASSERT_TRUE(p);
  auto count = [&](int x0, int y0, int x1, int y1, auto&& is) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += is(pixel_of(*p, x, y));
    return n;
  };
  // The agent's cursor: its white picture from the middle down to the right,
  // then the pill (surface, with the brand mark and the label) beside it.
  const int ax = 640, ay = 360;
  EXPECT_GT(count(ax, ay, ax + 12, ay + 20, [](Rgba c) { return c[0] > 230 && c[1] > 230 && c[2] > 230; }), 30);
  // An arrow's label starts 20 points to the right and 12 below.
  const Rgba pill = pixel_of(*p, ax + 20 + 2, ay + 12 + 10);
  EXPECT_LT(pill[0], 60) << "the pill's dark fill";
  EXPECT_GT(count(ax + 20 + 24, ay + 14, ax + 20 + 110, ay + 30, [](Rgba c) { return c[0] > 170; }), 40)
      << "the label's text";
  // The member's cursor in its colour, and its name chip.
  const int px = int(peer_at->first), py = int(peer_at->second);
  // Peer 3 takes the palette's third colour, Aqua (133, 222, 205).
  auto aqua = [](Rgba c) { return c[0] > 100 && c[0] < 170 && c[1] > 190 && c[2] > 170; };
  EXPECT_GT(count(px, py, px + 12, py + 20, aqua), 20) << "the member's cursor";
  EXPECT_GT(count(px + 20, py + 12, px + 40, py + 30, aqua), 40) << "the member's name chip";
  // On each tag the member's marker, dark on the light colour, centred 12 in
  // and 10 down; the name from 20 in, the tag 28 wider than the name.
  EXPECT_GT(count(px + 20 + 32, py + 12 + 2, px + 20 + 40, py + 12 + 18, aqua), 60) << "the tag's width";
  auto dark = [](Rgba c) { return c[0] + c[1] + c[2] < 200; };
  EXPECT_GT(count(px + 20 + 8, py + 12 + 6, px + 20 + 16, py + 12 + 14, dark), 12) << "the cursor tag's marker";
  auto inked = [](Rgba c) { return c[0] + c[1] + c[2] < 360; };
  EXPECT_GT(count(px + 20 + 20, py + 12 + 4, px + 20 + 40, py + 12 + 16, inked), 12) << "the cursor tag's name";
  // The member's selection box, stroked 2 points wide in its colour, its name above.
  ASSERT_TRUE(box);
  const int bx0 = int(box->x0), by0 = int(box->y0), bx1 = int(box->x1), by1 = int(box->y1);
  EXPECT_GT(count(bx0 + 30, by0, bx1 - 4, by0 + 2, aqua), (bx1 - bx0 - 34)) << "the box's top edge";
  EXPECT_GT(count(bx0, by0 + 4, bx0 + 2, by1 - 4, aqua), (by1 - by0 - 8)) << "the box's left edge";
  EXPECT_GT(count(bx0, by0 - 20, bx0 + 20, by0 - 2, aqua), 100) << "the name chip above the box";
  EXPECT_GT(count(bx0 + 8, by0 - 14, bx0 + 16, by0 - 6, dark), 12) << "the box tag's marker";
  EXPECT_LT(count(bx0 + 8, by0 + 8, bx1 - 8, by1 - 8, aqua), 10) << "the box is only stroked";
  // The box behind the dock is not drawn over it, nor its tag.
  ASSERT_TRUE(hidden_box);
  EXPECT_EQ(count(int(hidden_box->x0), int(hidden_box->y0) - 20, int(hidden_box->x1), int(hidden_box->y1), aqua), 0)
      << "the box behind the dock";
  // The cursor 300 s old is drawn no more.
  const int gx = int(1280 * 0.8f), gy = int(720 * 0.8f);
  EXPECT_EQ(count(gx, gy, gx + 12, gy + 20, [](Rgba c) { return c[0] > 230 && c[1] > 230 && c[2] > 230; }), 0);
}


// One editor of a live room in the Workshop on the game's script, its peer's
// text cursor in the peer's colour with its name: the host sees member 2 at
// one place, member 2 sees the host at another.
struct WorkshopSide {
  bool host = true;
  editor::PeerId self = 1, peer = 2;
  std::string peer_name;
  uint64_t line = 0, column = 0;
  std::string shot;
};

TEST_F(LivePictures, TwoWorkshopsOnOneScriptShowEachOthersCodeMark) {
  const std::string script_path = "scripts/game.luau";
  const WorkshopSide sides[] = {{true, 1, 2, "Bo", 3, 6, "host-workshop.png"},
                                {false, 2, 1, "Ann", 5, 0, "member-workshop.png"}};
  std::vector<std::string> texts;
  for (const WorkshopSide& side : sides) {
    std::vector<Step> script{wait_for([&] { return s().editing && s().view == editor::EditorView::Workshop; }),
                             passes(3), once([&] {
                               s().code->requests.push_back(code::request::OpenFile{script_path, std::nullopt});
                             }),
                             wait_for([&] {
                               const code::CodeDocument* d = s().code->current_document();
                               return d && d->path == script_path && !d->text.empty();
                             }),
                             once([&] {
                               s().collab->live = editor::LiveSession::start(
                                   side.host, side.self, side.host ? std::nullopt : std::optional<editor::PeerId>(1),
                                   w_.game(), {});
                               if (!side.host) s().collab->live->scene = editor::SceneSync{editor::SceneState::Live};
                               s().collab->peers[side.peer] = editor::RoomPeer{"m", side.peer_name, side.peer == 1};
                               s().collab->live->presence[side.peer] = editor::PeerPresence{
                                   side.peer_name, {}, editor::CodeCursor{script_path, side.line, side.column}, std::nullopt};
                             }),
                             wait_for([&] { return !s().code->code_marks.empty(); }), passes(3),
                             once([&] { texts.push_back(s().code->current_document()->text.str()); })};
    for (Step& st : picture(side.shot)) script.push_back(std::move(st));
    EXPECT_EQ(w_.run({"--code", "--size", "1000x640"}, std::move(script)), 0) << side.shot;
  }
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], texts[1]) << "both Workshops hold the same script";
  EXPECT_EQ(texts[0], read_file(w_.game() / script_path).value_or(""));

  // The code's rows start under the title bar, the tabs and the breadcrumb.
  constexpr int kText = 34 + 30 + 24, kRow = 17, kArea = 44 + 240;
  std::vector<int> tag_left;
  for (const WorkshopSide& side : sides) {
    const std::optional<asset::PngRgba> p = read_picture(w_.game() / "shots" / side.shot);
    ASSERT_TRUE(p) << side.shot;
    const ui::Rgba c = editor::peer_colour(side.peer);
    const Rgba colour{c.r, c.g, c.b, 255};
    const int row_top = kText + kRow * int(side.line);
    // The tag: 18 points tall above the caret's row, filled in the peer's
    // colour, the name on it in dark ink.
    const int in_tag = count_near(*p, kArea, row_top - 16, 1000, row_top - 2, colour);
    EXPECT_GT(in_tag, 300) << side.shot;
    EXPECT_LT(count_near(*p, kArea, kText, 1000, row_top - 18, colour) +
                  count_near(*p, kArea, row_top + kRow, 1000, 640 - 24, colour),
              40)
        << side.shot << ": the colour is the mark's alone";
    // The other side's colour is nowhere: each sees only the other.
    const ui::Rgba o = editor::peer_colour(side.self);
    EXPECT_LT(count_near(*p, kArea, kText, 1000, 640 - 24, Rgba{o.r, o.g, o.b, 255}), 40) << side.shot;
    int left = 1000;
    for (int y = row_top - 16; y < row_top - 2; ++y)
      for (int x = kArea; x < 1000 && x < left; ++x)
        if (count_near(*p, x, y, x + 1, y + 1, colour)) left = x;
    tag_left.push_back(left);
    // The name and the marker shape on the tag, in ink darker than its fill.
    int ink = 0;
    for (int y = row_top - 14; y < row_top - 4; ++y)
      for (int x = left; x < left + 60; ++x) {
        const Rgba q = pixel_of(*p, x, y);
        ink += q[0] + q[1] + q[2] + 200 < c.r + c.g + c.b;
      }
    EXPECT_GT(ink, 20) << side.shot << ": the peer's name on the tag";
  }
  // The tag starts at the caret's column: six characters further right on the host.
  ASSERT_EQ(tag_left.size(), 2u);
  EXPECT_GT(tag_left[0] - tag_left[1], 6 * 5);
  EXPECT_LT(tag_left[0] - tag_left[1], 6 * 11);
}

}  // namespace
}  // namespace hv::play::testing

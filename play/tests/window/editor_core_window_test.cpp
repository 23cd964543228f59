// The editor's everyday work driven as a user does it, through the X
// server: outliner rows clicked with and without Ctrl, the gizmo's X axis
// dragged and read back from the game, Escape in mid-drag, the search
// palette with Ctrl+K, typing, Enter and a click outside; and the pictures
// of the outliner, the gizmo in each mode and the palette.

#include "editor/gizmo/gizmo.h"
#include "editor/outliner/outliner_rows.h"
#include "editor/palette/palette_items.h"
#include "json/text/reader.h"
#include "play/tests/window/editor_window.h"
#include "ui/theme/theme.h"

namespace hv::play::testing {
namespace {

using editor::EditorState;

// The kit's colours by their place in its 68.
Rgba theme_place(int place) {
  const ui::Rgba c = ui::theme_colours(ui::dark_theme())[place];
  return {c.r, c.g, c.b, c.a};
}
const Rgba kIconScript = theme_place(41);
constexpr Rgba kIconMesh{169, 188, 207, 255}, kDanger{239, 106, 95, 255},
    kSuccess{98, 191, 106, 255}, kWarning{248, 222, 115, 255}, kTextBright{226, 227, 229, 255},
    kAccent{239, 155, 71, 255}, kSelectionFill{66, 55, 45, 255};

class EditorCoreWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    HV_NEED_DISPLAY(w_.x());
    w_.make_game(fs::temp_directory_path() / ("hv-editor-core-" + std::to_string(::getpid())));
  }
  void TearDown() override {
    w_.keep_pictures_and_remove();
  }
  EditorState& s() { return w_.state(); }

  void add(std::vector<Step> more) {
    for (Step& st : more) script_.push_back(std::move(st));
  }
  void add(Step st) { script_.push_back(std::move(st)); }

  void opened() {
    add([this] {
      return s().editing && s().entity_list_received && s().view_camera && s().scene_rect && s().project.root &&
             s().pending_requests.empty() && s().outliner_entities.size() >= 3;
    });
    add(passes(5));
  }
  // The centre of an entity's outliner row, from the simple layout's
  // bands: the title, the header, the Add button and its margin.
  std::pair<float, float> row_of(std::string_view name) {
    const std::vector<editor::OutlinerRowItem> rows = editor::outliner_rows(s());
    for (size_t i = 0; i < rows.size(); ++i)
      if (!rows[i].group && s().outliner_entities[rows[i].entity].name == name)
        return {100, 34 + 30 + 32 + 8 + 30 * float(i) + 15};
    ADD_FAILURE() << "no row " << name;
    return {0, 0};
  }
  void click_at(std::function<std::pair<float, float>()> where, std::vector<std::string> held = {}) {
    add(w_.click_at(std::move(where), std::move(held)));
  }
  void keys(std::vector<std::string> chord) { add(w_.chord(std::move(chord))); }
  // A picture of the window into shots/<name>.png once it is written.
  void picture(const std::string& name) {
    add(once([this, name] { w_.picture("shots/" + name + ".png"); }));
    add([this] { return w_.picture_done(); });
  }
  std::optional<asset::PngRgba> shot(const std::string& name) { return read_picture(w_.game() / "shots" / (name + ".png")); }

  // Where the selection's X handle is, `along` of its length out.
  std::pair<float, float> x_handle(float along) {
    const std::optional<editor::GizmoView> v = editor::gizmo_view(s(), *s().view_camera, s().window_rect);
    EXPECT_TRUE(v);
    if (!v) return {0, 0};
    const float l = editor::handle_length(*v);
    const auto p = editor::project_to_screen(*v, {v->pivot[0] + l * along, v->pivot[1], v->pivot[2]});
    EXPECT_TRUE(p);
    return p ? std::pair{(*p)[0], (*p)[1]} : std::pair{0.0f, 0.0f};
  }
  std::pair<float, float> pivot() {
    const std::optional<editor::GizmoView> v = editor::gizmo_view(s(), *s().view_camera, s().window_rect);
    const auto p = v ? editor::project_to_screen(*v, v->pivot) : std::nullopt;
    EXPECT_TRUE(p);
    return p ? std::pair{(*p)[0], (*p)[1]} : std::pair{0.0f, 0.0f};
  }

  // Asks the game for the entity's values; `got` holds its position's x once answered.
  void read_x(const uint64_t& id, std::shared_ptr<double> got) {
    auto reply = std::make_shared<engine::OneShotReceiver<json::Value>>();
    add(once([this, &id, reply] {
      json::Value args = json::Value::object();
      args.set("id", id);
      auto [request, r] = engine::CommandRequest::make("get", std::move(args));
      s().to_sim->send(engine::app::Command{std::move(request)});
      *reply = std::move(r);
    }));
    add([reply, got] {
      std::optional<json::Value> answer;
      if (reply->poll(answer) != engine::OneShotReceiver<json::Value>::State::Ready) return false;
      const json::Value* p = answer->find("result") ? answer->find("result")->find("position") : nullptr;
      EXPECT_TRUE(p) << json::to_text(*answer);
      *got = p ? (*p)[0].as_double() : -1e9;
      return true;
    });
  }

  EditorWindow w_;
  std::vector<Step> script_;
};

TEST_F(EditorCoreWindow, OutlinerGizmoAndPaletteAsAUserDrivesThem) {
  uint64_t tree = 0, ground = 0;
  opened();
  add(once([&] {
    ASSERT_TRUE(w_.id_named("tree") && w_.id_named("ground") && w_.id_named("spinner"));
    tree = *w_.id_named("tree");
    ground = *w_.id_named("ground");
  }));
  picture("outliner");
  // A click on the tree's row selects it; a Ctrl+click on the ground's adds it.
  click_at([&] { return row_of("tree"); });
  add([&] { return s().has_selection && s().selected_id == tree; });
  click_at([&] { return row_of("ground"); }, {"Control_L"});
  add([&] { return editor::selection_count(s()) == 2 && editor::entity_selected(s(), ground); });
  // A plain click on the tree's row makes it the only selection again.
  click_at([&] { return row_of("tree"); });
  add([&] {
    return editor::selection_count(s()) == 1 && s().selected_id == tree && s().selection_snapshot &&
           !s().has_pending(editor::ReplyKind::Selection);
  });
  add(passes(3));
  picture("gizmo-move");
  add(once([&] { s().gizmo_mode = editor::GizmoMode::Rotate; }));
  add(passes(2));
  picture("gizmo-rotate");
  add(once([&] { s().gizmo_mode = editor::GizmoMode::Scale; }));
  add(passes(2));
  picture("gizmo-scale");
  keys({"w"});
  add([&] { return s().gizmo_mode == editor::GizmoMode::Move; });
  // The pointer rests on the X axis: it is drawn hovered.
  add(once([&] {
    const auto [x, y] = x_handle(0.6f);
    w_.move_to(x, y);
  }));
  add([&] { return s().gizmo_hover == editor::GizmoHandle{editor::GizmoHandleKind::Axis, 0}; });
  add(passes(2));
  picture("gizmo-hovered");

  // Drag the X axis to the right in pushed steps; the game has the tree where it went.
  auto start_x = std::make_shared<double>(0), moved_x = std::make_shared<double>(0),
       cancelled_x = std::make_shared<double>(0);
  auto entries = std::make_shared<size_t>(0);
  read_x(tree, start_x);
  add(once([&] { w_.x().button(true); }));
  add([&] { return s().gizmo_drag.has_value(); });
  for (int i = 1; i <= 4; ++i) {
    add(once([&, i] {
      const auto [x, y] = x_handle(0.6f);
      w_.move_to(x + 15.0f * float(i), y);
    }));
    add(passes(2));
  }
  add(once([&] { w_.x().button(false); }));
  add([&] { return !s().gizmo_drag && !s().has_pending(editor::ReplyKind::Edit); });
  add(passes(3));
  read_x(tree, moved_x);
  add(once([&] {
    EXPECT_GT(*moved_x, *start_x + 0.5) << "the drag moved the tree along X";
    EXPECT_NEAR(*moved_x, s().selection_snapshot->position[0], 1e-3);
    *entries = s().history.entries.size();
  }));
  // Escape in the middle of the next drag puts it back and keeps no entry.
  add(once([&] {
    const auto [x, y] = x_handle(0.6f);
    w_.move_to(x, y);
  }));
  add(passes(3));
  add(once([&] { w_.x().button(true); }));
  add([&] { return s().gizmo_drag.has_value(); });
  add(once([&] {
    const auto [x, y] = x_handle(0.6f);
    w_.move_to(x + 60, y);
  }));
  add(passes(3));
  add(once([&] { w_.x().tap("Escape"); }));
  add([&] { return !s().gizmo_drag; });
  add(once([&] { w_.x().button(false); }));
  add([&] { return !s().has_pending(editor::ReplyKind::Edit); });
  add(passes(3));
  read_x(tree, cancelled_x);
  add(once([&] {
    EXPECT_NEAR(*cancelled_x, *moved_x, 1e-4) << "Escape restored the tree";
    EXPECT_EQ(s().history.entries.size(), *entries) << "and dropped the drag's entry";
    EXPECT_TRUE(s().editing) << "Escape in a drag does not leave";
  }));

  // Ctrl+K, "to", Enter: the first row, Move Tool, runs.
  keys({"e"});
  add([&] { return s().gizmo_mode == editor::GizmoMode::Rotate; });
  keys({"Control_L", "k"});
  add([&] { return s().scene_search.has_value(); });
  // Typed as taps: a key held over slow frames would repeat.
  add(once([&] { w_.x().tap("t"); }));
  add(passes(2));
  add(once([&] { w_.x().tap("o"); }));
  add([&] { return s().scene_search && s().scene_search->query == "to"; });
  add(passes(2));
  picture("palette");
  keys({"Return"});
  add([&] { return !s().scene_search && s().gizmo_mode == editor::GizmoMode::Move; });
  // Open again; a click outside closes it and runs nothing.
  keys({"Control_L", "k"});
  add([&] { return s().scene_search.has_value(); });
  click_at([&] { return std::pair{s().scene_rect->x1 - 30, s().scene_rect->y1 - 30}; });
  add([&] { return !s().scene_search && s().gizmo_mode == editor::GizmoMode::Move; });

  EXPECT_EQ(w_.run({"--edit", "--size", "1000x600"}, std::move(script_)), 0);
  ASSERT_FALSE(w_.failed());

  // (1) The outliner: ground, tree and spinner; mesh icons, the spinner's script icon.
  const std::optional<asset::PngRgba> outliner = shot("outliner");
  ASSERT_TRUE(outliner);
  const int rows_top = 34 + 30 + 32 + 8;
  for (int i = 0; i < 3; ++i) {
    const int y0 = rows_top + 30 * i;
    const int mesh = count_near(*outliner, 0, y0, 60, y0 + 30, kIconMesh);
    // The script glyph is all thin strokes: its pixels blend with the row.
    const int script = count_near(*outliner, 0, y0, 60, y0 + 30, kIconScript, 40);
    if (i < 2)
      EXPECT_GT(mesh, 10) << "row " << i << " shows a mesh icon";
    else
      EXPECT_GT(script, 4) << "the spinner's row shows the script icon";
    if (i < 2) { EXPECT_EQ(script, 0) << "row " << i << " has no script icon"; }
  }
  // (2) The gizmo in each mode: the axes in their colours, the selection circle in accent.
  for (const char* mode : {"gizmo-move", "gizmo-rotate", "gizmo-scale", "gizmo-hovered"}) {
    const std::optional<asset::PngRgba> image = shot(mode);
    ASSERT_TRUE(image) << mode;
    // The tree's pivot, where the pictures were taken (the same camera for all).
    int px = 0, py = 0, n = 0;
    for (int y = 0; y < int(image->height); ++y)
      for (int x = 260; x < 690; ++x)
        if (count_near(*image, x, y, x + 1, y + 1, kAccent, 6)) px += x, py += y, ++n;
    ASSERT_GT(n, 20) << mode << ": the selection circle";
    px /= n, py /= n;
    const int x0 = px - 140, y0 = py - 140, x1 = px + 140, y1 = py + 140;
    EXPECT_GT(count_near(*image, x0, y0, x1, y1, kSuccess), 20) << mode;
    EXPECT_GT(count_near(*image, x0, y0, x1, y1, kWarning), 20) << mode;
    if (std::string_view(mode) != "gizmo-hovered") { EXPECT_GT(count_near(*image, x0, y0, x1, y1, kDanger), 20) << mode; }
  }
  const std::optional<asset::PngRgba> plain = shot("gizmo-move"), hovered = shot("gizmo-hovered");
  ASSERT_TRUE(plain && hovered);
  EXPECT_GT(count_near(*hovered, 260, 0, 690, 600, kTextBright, 4), count_near(*plain, 260, 0, 690, 600, kTextBright, 4) + 20)
      << "the hovered axis is drawn in text_bright";
  // (3) The palette after "to": the first row in selection_fill with the primary bar.
  const std::optional<asset::PngRgba> palette = shot("palette");
  ASSERT_TRUE(palette);
  const int left = 500 - 280;
  int fill_top = -1;
  for (int y = 38; y < 400 && fill_top < 0; ++y)
    if (count_near(*palette, left + 60, y, left + 61, y + 1, kSelectionFill, 3)) fill_top = y;
  ASSERT_GE(fill_top, 0) << "a row in selection_fill";
  EXPECT_GT(count_near(*palette, left + 20, fill_top, left + 540, fill_top + 30, kSelectionFill, 3), 5000);
  EXPECT_GT(count_near(*palette, left + 4, fill_top + 2, left + 6, fill_top + 28, kAccent, 3), 40) << "the primary bar";
}

}  // namespace
}  // namespace hv::play::testing

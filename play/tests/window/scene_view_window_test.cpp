// The 3D view by hand, through the X server, with the window's frames as
// they come and slowed to about 250 ms: a click on any drawn entity of the
// 3d starter selects it (the tree's trunk and crown, the torus's ring, a far
// small box, the ground), the pick asks the game about it at once and its
// gizmo shows with the answer, a deleted entity is not picked and an undone one is,
// Shift and Ctrl add, the sky clears; the View modes chosen from the palette
// shade the world (the wireframe on its dark ground, the lighting view in
// grey) and the game in play shows its own colours; with slowed frames, a press meets the
// picture it was made on though the camera jumped before it was handled;
// every kind of handle is hovered where it is drawn; a click on a handle moves nothing, nor does
// a press on one just after Ctrl+D pick what lies behind it; a scale drag flicked in
// one go, a slow move drag and a rotate drag change exactly their value by
// the distance or angle under the pointer, as the game then holds it;
// Escape in a drag puts it back; Ctrl+S saves; two undos take back two
// drags; mouse-look turns the camera by the motion made while the right
// button is held, not by the move before its press, and a look let go
// while the simulation lags stays where it was drawn; a press after a drag
// flicked out of the window, or after another program held the pointer
// while it left, lands where it was made. Pictures of each state
// are checked by the colours of their regions.

#include <array>
#include <cmath>
#include <map>
#include <thread>

#include "editor/gizmo/gizmo.h"
#include "json/text/reader.h"
#include "play/tests/window/editor_window.h"

namespace hv::play::testing {
// Named: the window tests compile in batches, whose files share one unnamed namespace.
namespace scene_view {

using editor::EditorState;
using editor::GizmoHandle;
using editor::GizmoHandleKind;
using editor::Vec3f;
using Point = std::pair<float, float>;
using Answer = std::shared_ptr<std::optional<json::Value>>;

constexpr int kWidth = 1000, kHeight = 640;
constexpr Rgba kAccent{239, 155, 71, 255}, kDanger{239, 106, 95, 255}, kSuccess{98, 191, 106, 255},
    kWarning{248, 222, 115, 255};

// The crown's lit green and the trunk's lit bark, told from the ground's
// olive, the sky and the torus's violet by their channels' ratios.
bool crown_green(const Rgba& p) { return p[1] > 40 && p[1] > p[0] * 1.35 && p[1] > p[2] * 1.35; }
bool bark(const Rgba& p) { return p[0] > 30 && p[0] > p[1] * 1.15 && p[0] > p[2] * 1.4 && p[0] < 200; }

struct Tally {
  int count = 0;
  double x = 0, y = 0;  // the centroid
};
Tally tally(const asset::PngRgba& image, const editor::ScreenRect& r, bool (*of)(const Rgba&)) {
  Tally t;
  for (int y = std::max(0, int(r.y0)); y < std::min(int(image.height), int(r.y1)); ++y)
    for (int x = std::max(0, int(r.x0)); x < std::min(int(image.width), int(r.x1)); ++x)
      if (of(pixel_of(image, x, y))) ++t.count, t.x += x, t.y += y;
  if (t.count) t.x /= t.count, t.y /= t.count;
  return t;
}

Vec3f vec_of(const json::Value& answer, std::string_view key) {
  const json::Value* result = answer.find("result");
  const json::Value* v = result ? result->find(key) : nullptr;
  // A scale the same along every axis is written as one number.
  if (v && v->is_number()) return {float(v->as_double()), float(v->as_double()), float(v->as_double())};
  if (!v || !v->is_array() || v->size() != 3) return {NAN, NAN, NAN};
  return {float((*v)[0].as_double()), float((*v)[1].as_double()), float((*v)[2].as_double())};
}

class SceneViewWindow : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    HV_NEED_DISPLAY(w_.x());
    w_.make_game(fs::temp_directory_path() /
                 ("hv-scene-view-" + std::string(slow() ? "slow-" : "") + std::to_string(::getpid())));
    if (slow()) env_.set("HALVERN_TEST_FRAME_MS", "250");
    w_.set_step_limit(std::chrono::seconds(slow() ? 120 : 60));
    // For each pick, the frames in which the game was asked about the
    // entity, its answer came and the gizmo showed.
    w_.every_pass([this] {
      ++pass_;
      const uint64_t selected = s().has_selection ? s().selected_id : 0;
      if (selected != last_selected_) {
        last_selected_ = selected;
        picked_pass_ = pass_;
        asked_pass_.reset();
        answered_pass_.reset();
        drawn_pass_.reset();
      }
      if (!selected) return;
      const bool asking = s().has_pending_tag({editor::ReplyKind::Selection, 0, selected});
      if (!asked_pass_ && asking) asked_pass_ = pass_;
      if (asked_pass_ && !answered_pass_ && !asking) answered_pass_ = pass_;
      const std::optional<editor::DrawnGizmo> g = editor::drawn_gizmo(s());
      if (!drawn_pass_ && g && g->entity == selected) drawn_pass_ = pass_;
    });
  }
  void TearDown() override {
    w_.keep_pictures_and_remove();
  }
  bool slow() const { return GetParam(); }
  EditorState& s() { return w_.state(); }

  void add(std::vector<Step> more) { append(script_, std::move(more)); }
  void add(Step st) { script_.push_back(std::move(st)); }
  void passes(int n) { add(testing::passes(n)); }

  uint64_t id(const std::string& name) {
    const std::optional<uint64_t> found = w_.id_named(name);
    EXPECT_TRUE(found) << name;
    return found.value_or(0);
  }
  Point at(const Vec3f& p) {
    const auto q = w_.project(p);
    EXPECT_TRUE(q);
    return q ? Point{std::round(q->first), std::round(q->second)} : Point{0, 0};
  }
  // A point of the selection's gizmo as it is drawn: the pivot plus `a` and
  // `b` handle lengths along two of its axes.
  Point handle(int axis, float a, int other = 0, float b = 0) {
    const std::optional<editor::DrawnGizmo> g = editor::drawn_gizmo(s());
    EXPECT_TRUE(g);
    if (!g) return {0, 0};
    const float l = editor::handle_length(g->view);
    Vec3f p = g->view.pivot;
    for (int i = 0; i < 3; ++i) p[i] += g->view.axes[axis][i] * a * l + g->view.axes[other][i] * b * l;
    const auto q = editor::project_to_screen(g->view, p);
    EXPECT_TRUE(q);
    return q ? Point{std::round((*q)[0]), std::round((*q)[1])} : Point{0, 0};
  }

  // A quick click; with `named`, it must select that entity alone and show
  // its gizmo within two frames of the pick.
  void click(std::function<Point()> where, std::vector<std::string> held = {}) {
    add(w_.click_at(std::move(where), std::move(held)));
  }
  void pick(const std::string& name, Vec3f on) {
    pick(name, [on] { return on; });
  }
  void pick(const std::string& name, std::function<Vec3f()> on) {
    click([this, on] { return at(on()); });
    add(wait_for([this, name] { return s().has_selection && s().selected_id == id(name) && drawn_pass_; }));
    // The pick asks the game at once, and the gizmo shows with its answer:
    // how soon the answer comes is the game thread's, whose share of a
    // loaded machine no window decides.
    add(once([this, name] {
      ASSERT_TRUE(asked_pass_ && answered_pass_) << name << ": the game was not asked";
      EXPECT_LE(*asked_pass_ - picked_pass_, 1) << name << ": frames from the pick to the question";
      EXPECT_LE(*drawn_pass_ - *answered_pass_, 1) << name << ": frames from the answer to the gizmo";
    }));
  }
  void gizmo_ready() {
    add(wait_for([this] {
      return s().selection_snapshot && editor::drawn_gizmo(s()) && s().pending_requests.empty() && !s().gizmo_drag;
    }));
    passes(2);
  }
  // The pointer rests on a spot: the handle under it is drawn hovered.
  void hover(std::function<Point()> where, GizmoHandle want, const char* what) {
    add(once([this, where] {
      const Point p = where();
      w_.move_to(p.first, p.second);
    }));
    add(wait_for([this, want] { return s().gizmo_hover == want; }));
    add(once([what] { SUCCEED() << what; }));
  }
  // A drag by hand (a pass or two between its moves when `slowly`, else
  // flicked in one go), then the passes that settle what it sent.
  void drag(std::function<Point()> from, std::function<Point()> to, int moves, bool slowly) {
    add(w_.drag(std::move(from), std::move(to), moves, !slowly));
    add(wait_for([this] { return !s().gizmo_drag && !s().has_pending(editor::ReplyKind::Edit); }));
    passes(2);
  }
  void drag_by(std::function<Point()> from, Point by, int moves, bool slowly) {
    auto start = std::make_shared<Point>();
    drag([from, start] { return *start = from(); },
         [start, by] { return Point{start->first + by.first, start->second + by.second}; }, moves, slowly);
  }
  // The game's own values of an entity.
  void read(const std::string& name, Answer into) {
    add(once([this, name, into] {
      into->reset();
      json::Value args = json::Value::object();
      args.set("id", id(name));
      w_.command("get", std::move(args), into);
    }));
    add(wait_for([into] { return into->has_value(); }));
  }
  void picture(const std::string& name) {
    add(once([this, name] { w_.picture("shots/" + name + ".png"); }));
    add(wait_for([this] { return w_.picture_done(); }));
  }
  std::optional<asset::PngRgba> shot(const std::string& name) { return read_picture(w_.game() / "shots" / (name + ".png")); }
  // Escape lets go of the selection, for a picture of the scene alone.
  void deselect() {
    add(once([this] { w_.x().tap("Escape"); }));
    add(wait_for([this] { return !s().has_selection; }));
    passes(3);
  }
  size_t entries() { return s().history.entries.size(); }

  void picks();
  void shading();
  void moving_picture();
  void handles();
  void keys_after_a_right_click();
  void drags();
  void look();

  EditorWindow w_;
  ScopedEnv env_;
  std::vector<Step> script_;
  int pass_ = 0, picked_pass_ = 0;
  uint64_t last_selected_ = 0;
  std::optional<int> asked_pass_, answered_pass_, drawn_pass_;
  // Where the tree's base and the torus showed, by picture.
  std::map<std::string, Point> pivots_;
  editor::ScreenRect scene_;
};

const Vec3f kTrunk{-3, 0.8f, -2}, kCrown{-3, 2.6f, -2}, kRing{0.35f, 1.5f, 0}, kFarBox{4, 0.2f, -22},
    kGround{1.5f, 0, 2};

void SceneViewWindow::picks() {
  add(wait_for([this] {
    return s().editing && s().view_camera && s().scene_rect && s().entity_list_received &&
           s().pending_requests.empty() && s().outliner_entities.size() >= 3;
  }));
  // A far small box with no body, beside the starter's three.
  add(once([this] {
    w_.command("spawn", *json::parse(R"({"name": "far box", "mesh": "cube", "scale": 0.4, "body": "none",
                                         "position": [4, 0.2, -22]})"));
  }));
  add(wait_for([this] { return w_.id_named("far box").has_value() && s().pending_requests.empty(); }));
  passes(3);
  picture("start");
  pick("far box", kFarBox);
  // Deleted, it is not there to be picked (the sky behind it clears the
  // selection); undone, it is picked again, as it is drawn.
  add(once([this] { w_.x().tap("Delete"); }));
  add(wait_for([this] { return !w_.id_named("far box") && s().pending_requests.empty(); }));
  passes(3);
  pick("tree", kTrunk);
  click([this] { return at(kFarBox); });
  add(wait_for([this] { return !s().has_selection; }));
  add(w_.chord({"Control_L", "z"}));
  add(wait_for([this] { return w_.id_named("far box") && s().pending_requests.empty(); }));
  passes(3);
  pick("far box", kFarBox);
  pick("tree", kTrunk);
  add(once([this] {
    pivots_["tree"] = at({-3, 0, -2});
    pivots_["trunk"] = at({-3, 0.3f, -2});  // below the crown's shadow
    scene_ = *s().scene_rect;
  }));
  picture("tree");
  pick("spinner", kRing);
  add(once([this] { pivots_["spinner"] = at({0, 1.5f, 0}); }));
  picture("spinner");
  pick("tree", kCrown);
  pick("ground", kGround);
  // Shift and Ctrl add: the newest is the primary, the others follow.
  click([this] { return at(kTrunk); }, {"Shift_L"});
  add(wait_for([this] { return s().selected_id == id("tree") && s().multi_selection.size() == 1; }));
  click([this] { return at(kRing); }, {"Control_L"});
  add(wait_for([this] { return s().selected_id == id("spinner") && s().multi_selection.size() == 2; }));
  add(once([this] {
    EXPECT_EQ(s().multi_selection[0].id, id("tree"));
    EXPECT_EQ(s().multi_selection[1].id, id("ground"));
  }));
  // The sky above the horizon clears it.
  click([this] { return Point{(s().scene_rect->x0 + s().scene_rect->x1) / 2, s().scene_rect->y0 + 8}; });
  add(wait_for([this] { return !s().has_selection; }));
  passes(3);
  picture("sky");
}

// The View modes chosen from the palette shade the world while the editor
// shows it; the game played shows its own look.
void SceneViewWindow::shading() {
  const auto choose = [this](std::string query, editor::ShadingMode mode) {
    add(w_.chord({"Control_L", "k"}));
    add(wait_for([this] { return s().scene_search.has_value(); }));
    add(once([this, query] {
      for (char c : query) w_.x().tap(std::string(1, c));
    }));
    add(wait_for([this, query] { return s().scene_search && s().scene_search->query == query; }));
    passes(2);
    add(once([this] { w_.x().tap("Return"); }));
    add(wait_for([this, mode] { return !s().scene_search && s().shading == mode; }));
    passes(3);
  };
  choose("wireframe", editor::ShadingMode::Wireframe);
  picture("wireframe");
  choose("lighting", editor::ShadingMode::Lighting);
  picture("lighting");
  add(once([this] { w_.x().tap("F2"); }));
  add(wait_for([this] { return !s().editing; }));
  passes(3);
  picture("playing");
  add(once([this] { w_.x().tap("F2"); }));
  add(wait_for([this] { return s().editing && s().pending_requests.empty(); }));
  choose("lit", editor::ShadingMode::Lit);
}

// The picture moves on while a press is on its way: the camera jumps three
// metres to the side just after the press was made. The press meets what
// was shown where it was made: the tree's trunk is picked, and the tree's X
// arrow is taken (and, the press let go where it was, moves nothing). Only
// with 250 ms frames: there the press and the jump surely both land in the
// gap before the next frame, which shows the jumped view; frames as they
// come may show it before the press arrives, and the press then meets that.
void SceneViewWindow::moving_picture() {
  if (!slow()) return;
  auto seen = std::make_shared<engine::Camera>();
  const auto press_and_jump = [this, seen](float dx, bool release) {
    *seen = *s().view_camera;
    w_.x().button(true);
    if (release) w_.x().button(false);
    json::Value args = json::Value::object();
    args.set("position", json::Value::array({seen->position.x + dx, seen->position.y, seen->position.z}));
    w_.command("camera", std::move(args));
  };
  const auto camera_moved = [this, seen] {
    return s().view_camera && std::fabs(s().view_camera->position.x - seen->position.x) > 0.5f;
  };
  add(once([this] {
    const Point p = at(kTrunk);
    w_.move_to(p.first, p.second);
  }));
  passes(2);
  add(once([press_and_jump] { press_and_jump(3, true); }));
  add(wait_for([this] { return s().has_selection; }));
  add(once([this, camera_moved] {
    EXPECT_EQ(s().selected_id, id("tree")) << "the trunk as it was shown";
    EXPECT_TRUE(camera_moved()) << "the view had moved on when the press was handled";
  }));
  gizmo_ready();
  auto count = std::make_shared<size_t>();
  auto before = std::make_shared<std::optional<json::Value>>(), after = std::make_shared<std::optional<json::Value>>();
  read("tree", before);
  add(once([this, count] {
    *count = entries();
    const Point p = handle(0, 0.6f);
    w_.move_to(p.first, p.second);
  }));
  passes(2);
  add(once([press_and_jump] { press_and_jump(-3, false); }));
  add(wait_for([this] { return s().gizmo_drag.has_value() || (s().has_selection && s().selected_id != id("tree")); }));
  add(once([this, camera_moved] {
    EXPECT_TRUE(s().gizmo_drag.has_value()) << "the X arrow as it was shown";
    EXPECT_TRUE(camera_moved());
    w_.x().button(false);
  }));
  add(wait_for([this] { return !s().gizmo_drag && s().pending_requests.empty(); }));
  read("tree", after);
  add(once([this, before, after, count] {
    EXPECT_EQ(json::to_text(**before), json::to_text(**after));
    EXPECT_EQ(entries(), *count);
  }));
  deselect();
}

// Mouse-look: the pointer moved over the view and the right button pressed
// in the same frame, then the mouse moved 40 to the right while held. Only
// the motion made while the button held the mouse turns the camera: 0.0025
// radians a count, and no pitch.
void SceneViewWindow::look() {
  auto before = std::make_shared<engine::Camera>();
  add(wait_for([this] { return s().view_camera && s().pending_requests.empty(); }));
  add(once([this, before] {
    *before = *s().view_camera;
    w_.move_to((scene_.x0 + scene_.x1) / 2 - 150, (scene_.y0 + scene_.y1) / 2 - 100);
  }));
  passes(3);
  add(once([this] {
    w_.move_to((scene_.x0 + scene_.x1) / 2 + 150, (scene_.y0 + scene_.y1) / 2 + 100);
    w_.x().button(true, 3);
  }));
  passes(4);
  add(once([this] { w_.x().move_by(40, 0); }));
  passes(4);
  add(once([this] { w_.x().button(false, 3); }));
  add(wait_for([this, before] { return std::fabs(s().view_camera->yaw - before->yaw) > 0.05f; }));
  passes(6);
  add(once([this, before] {
    EXPECT_NEAR(s().view_camera->yaw - before->yaw, -40 * 0.0025f, 2e-3f) << "the move before the press turned it";
    EXPECT_NEAR(s().view_camera->pitch, before->pitch, 1e-4f);
    *before = *s().view_camera;
  }));
  // A look let go while the simulation lags the window (its time slowed to
  // a tenth, a tick every sixth of a second): from the first picture that
  // shows the turn, every picture stays turned by it, through the release
  // and the ticks that take it, rather than turned back to where the look
  // began and over again.
  const auto scale_time = [this](float scale) {
    auto answer = std::make_shared<std::optional<json::Value>>();
    add(once([this, scale, answer] {
      json::Value args = json::Value::object();
      args.set("scale", scale);
      w_.command("time", std::move(args), answer);
    }));
    add(wait_for([answer] { return answer->has_value(); }));
    passes(3);
  };
  scale_time(0.1f);
  struct Watch {
    bool shown = false;  // a picture showed the whole turn
    float worst = 0;     // the farthest a picture after it was from the turn
    std::chrono::steady_clock::time_point released;
  };
  auto watch = std::make_shared<Watch>();
  const auto watched = [this, before, watch] {
    const float off = std::fabs(s().view_camera->yaw - before->yaw - 40 * 0.0025f);
    if (off < 1e-4f) watch->shown = true;
    if (watch->shown) watch->worst = std::max(watch->worst, off);
  };
  add(once([this, before] {
    *before = *s().view_camera;
    w_.x().button(true, 3);
  }));
  add(wait_for([] { return SDL_GetRelativeMouseMode() == SDL_TRUE; }));
  add(once([this] { w_.x().move_by(-40, 0); }));
  add(wait_for([watched, watch] {
    watched();
    return watch->shown;
  }));
  add(once([this, watched, watch] {
    watched();
    w_.x().button(false, 3);
    watch->released = std::chrono::steady_clock::now();
  }));
  add(wait_for([watched, watch] {
    watched();
    return std::chrono::steady_clock::now() - watch->released > std::chrono::milliseconds(800);
  }));
  add(once([this, before, watch] {
    EXPECT_LT(watch->worst, 2e-3f) << "the view turned back after the look";
    EXPECT_NEAR(s().view_camera->yaw - before->yaw, 40 * 0.0025f, 2e-3f);
    EXPECT_NEAR(s().view_camera->pitch, before->pitch, 1e-4f);
    *before = *s().view_camera;
  }));
  scale_time(1);
  // A quick look: pressed, moved 60 to the left in steps 15 ms apart and
  // let go, all within 100 ms, which at slowed frames lies inside one.
  if (!slow()) return;
  add(once([this] {
    w_.x().button(true, 3);
    for (int i = 0; i < 4; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(15));
      w_.x().move_by(-15, 0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    w_.x().button(false, 3);
  }));
  add(wait_for([this, before] { return std::fabs(s().view_camera->yaw - before->yaw) > 0.05f; }));
  passes(6);
  add(once([this, before] {
    EXPECT_NEAR(s().view_camera->yaw - before->yaw, 60 * 0.0025f, 2e-3f) << "the quick look";
    EXPECT_NEAR(s().view_camera->pitch, before->pitch, 1e-4f);
  }));
  // Flights made whole within one frame: the right button held, and W held
  // for 150 ms, then for 50 ms. The camera flies three times as far for the
  // longer one, each as long as it was held.
  auto flown = std::make_shared<std::array<float, 2>>();
  for (int i = 0; i < 2; ++i) {
    const int ms = i == 0 ? 150 : 50;
    auto from = std::make_shared<engine::Vec3>();
    add(once([this, from] { *from = s().view_camera->position; }));
    add(once([this, ms] {
      w_.x().button(true, 3);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      w_.x().key("w", true);
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      w_.x().key("w", false);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      w_.x().button(false, 3);
    }));
    const auto distance = [this, from] {
      const engine::Vec3 now = s().view_camera->position;
      return std::hypot(now.x - from->x, now.y - from->y, now.z - from->z);
    };
    add(wait_for([distance] { return distance() > 1e-3f; }));
    passes(12);
    add(once([flown, distance, i] { (*flown)[i] = distance(); }));
  }
  // Three times, give or take a tick of each (the holds are timed by sleeps).
  add(once([flown] {
    const float ratio = (*flown)[0] / (*flown)[1];
    EXPECT_GT(ratio, 1.8f) << (*flown)[0] << " and " << (*flown)[1];
    EXPECT_LT(ratio, 5.5f) << (*flown)[0] << " and " << (*flown)[1];
  }));
}

// A right click in the view (a look begun and ended), then a key 60 ms
// after the button let go, which at slowed frames lies in the frame of the
// release: the key is the editor's, as it is with no click before it. The
// mode keys change the tool and fly nothing; H hides the picked entity.
void SceneViewWindow::keys_after_a_right_click() {
  const auto right_click_then = [this](const char* key) {
    w_.x().button(true, 3);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    w_.x().button(false, 3);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    w_.x().tap(key);
  };
  const std::pair<const char*, editor::GizmoMode> modes[] = {{"r", editor::GizmoMode::Scale},
                                                             {"e", editor::GizmoMode::Rotate},
                                                             {"w", editor::GizmoMode::Move}};
  for (const auto& [key, mode] : modes) {
    auto from = std::make_shared<engine::Vec3>();
    add(once([this, from, key, right_click_then] {
      *from = s().view_camera->position;
      right_click_then(key);
    }));
    add(wait_for([this, mode] { return s().gizmo_mode == mode; }));
    passes(6);
    add(once([this, from, key] {
      const engine::Vec3 now = s().view_camera->position;
      EXPECT_EQ(std::hypot(now.x - from->x, now.y - from->y, now.z - from->z), 0.0f) << key << " flew the camera";
    }));
  }
  add(once([right_click_then] { right_click_then("h"); }));
  add(wait_for([this] { return s().selection_snapshot && !s().selection_snapshot->visible; }));
  add(once([this] { w_.x().tap("h"); }));
  add(wait_for([this] { return s().selection_snapshot && s().selection_snapshot->visible; }));
}

void SceneViewWindow::handles() {
  pick("tree", kTrunk);
  gizmo_ready();
  hover([this] { return handle(0, 0.6f); }, {GizmoHandleKind::Axis, 0}, "the X arrow");
  hover([this] { return handle(2, 0.42f, 0, 0.42f); }, {GizmoHandleKind::Plane, 1}, "the XZ square");
  hover([this] { return handle(1, 0.8f); }, {GizmoHandleKind::Axis, 1}, "the Y arrow");
  add(once([this] { w_.x().tap("r"); }));
  add(wait_for([this] { return s().gizmo_mode == editor::GizmoMode::Scale; }));
  hover([this] { return handle(0, 0.99f); }, {GizmoHandleKind::Axis, 0}, "the X box");
  hover([this] { return handle(0, 0.04f); }, {GizmoHandleKind::Centre, 0}, "the centre");
  add(once([this] { w_.x().tap("e"); }));
  add(wait_for([this] { return s().gizmo_mode == editor::GizmoMode::Rotate; }));
  const float k = 0.8f * std::sqrt(0.5f);
  hover([this, k] { return handle(2, k, 0, k); }, {GizmoHandleKind::Ring, 1}, "the Y ring");
  hover([this, k] { return handle(0, k, 1, k); }, {GizmoHandleKind::Ring, 2}, "the Z ring");
  add(once([this] { w_.x().tap("w"); }));
  add(wait_for([this] { return s().gizmo_mode == editor::GizmoMode::Move; }));
  keys_after_a_right_click();
  // A click on the X arrow without motion changes nothing.
  auto before = std::make_shared<std::optional<json::Value>>(), after = std::make_shared<std::optional<json::Value>>();
  auto count = std::make_shared<size_t>();
  read("tree", before);
  add(once([this, count] { *count = entries(); }));
  click([this] { return handle(0, 0.6f); });
  passes(4);
  add(wait_for([this] { return !s().gizmo_drag && s().pending_requests.empty(); }));
  read("tree", after);
  add(once([this, before, after, count] {
    EXPECT_EQ(json::to_text(**before), json::to_text(**after)) << "a click on a handle moved the tree";
    EXPECT_EQ(entries(), *count);
    EXPECT_EQ(*s().selection_snapshot, *s().selection_base);
  }));
  // Ctrl+D, and at once a press on the X arrow as it was shown. With slowed
  // frames the copy is selected by the time the press is handled, its
  // gizmo not shown yet: the press was the arrow's, and picks nothing of
  // what lies behind it (the ground).
  add(once([this] {
    const Point p = handle(0, 0.6f);
    w_.move_to(p.first, p.second);
  }));
  passes(2);
  add(once([this] { w_.x().tap_chord({"Control_L", "d"}); }));
  add(wait_for([this] { return s().pending_spawn.has_value(); }));
  add(once([this] { w_.x().tap_button(1); }));
  add(wait_for([this] {
    return w_.id_named("tree copy") && !s().pending_spawn && !s().gizmo_drag && s().pending_requests.empty();
  }));
  passes(3);
  add(once([this] {
    EXPECT_EQ(s().selected_id, id("tree copy")) << "the press picked what lay behind the arrow";
    EXPECT_TRUE(s().multi_selection.empty());
    if (s().selected_id == id("tree copy")) w_.x().tap("Delete");
  }));
  add(wait_for([this] { return s().pending_requests.empty(); }));
  passes(3);
  add(wait_for([this] { return s().pending_requests.empty(); }));
  pick("tree", kTrunk);
  gizmo_ready();
}

void SceneViewWindow::drags() {
  const auto near = [](const Vec3f& a, const Vec3f& b, float tolerance) {
    return std::fabs(a[0] - b[0]) <= tolerance && std::fabs(a[1] - b[1]) <= tolerance &&
           std::fabs(a[2] - b[2]) <= tolerance;
  };
  auto start = std::make_shared<std::optional<json::Value>>(), scaled = std::make_shared<std::optional<json::Value>>(),
       moved = std::make_shared<std::optional<json::Value>>(), rotated = std::make_shared<std::optional<json::Value>>();
  auto count = std::make_shared<size_t>();
  auto expected_dx = std::make_shared<float>(), expected_turn = std::make_shared<float>();
  read("tree", start);
  add(once([this, count] { *count = entries(); }));
  // Scale: the X box flicked 200 points to the right in one go grows x by
  // 200 / 96 of its length.
  add(once([this] { w_.x().tap("r"); }));
  add(wait_for([this] { return s().gizmo_mode == editor::GizmoMode::Scale; }));
  drag_by([this] { return handle(0, 0.97f); }, {200, 0}, 4, false);
  read("tree", scaled);
  add(once([this, start, scaled, count, near] {
    const Vec3f s0 = vec_of(**start, "scale"), s1 = vec_of(**scaled, "scale");
    EXPECT_NEAR(s1[0], s0[0] * (1 + 200.0f / 96), 0.02f);
    EXPECT_EQ(s1[1], s0[1]);
    EXPECT_EQ(s1[2], s0[2]);
    EXPECT_TRUE(near(vec_of(**scaled, "position"), vec_of(**start, "position"), 1e-4f));
    EXPECT_TRUE(near(vec_of(**scaled, "rotation"), vec_of(**start, "rotation"), 1e-4f));
    EXPECT_EQ(entries(), *count + 1);
  }));
  deselect();
  picture("scaled");
  // Move: the X arrow dragged slowly 200 points to the right moves x by
  // what 200 points are at the tree's depth.
  pick("tree", kTrunk);
  gizmo_ready();
  add(once([this] { w_.x().tap("w"); }));
  add(wait_for([this] { return s().gizmo_mode == editor::GizmoMode::Move; }));
  add(once([this, expected_dx] {
    const Vec3f p = s().selection_snapshot->position;
    const auto a = w_.project(p), b = w_.project({p[0] + 1, p[1], p[2]});
    ASSERT_TRUE(a && b);
    EXPECT_NEAR(a->second, b->second, 1e-3) << "the X axis runs level on the screen";
    *expected_dx = 200 / (b->first - a->first);
  }));
  drag_by([this] { return handle(0, 0.6f); }, {200, 0}, 5, true);
  read("tree", moved);
  add(once([this, scaled, moved, expected_dx, count] {
    const Vec3f p0 = vec_of(**scaled, "position"), p1 = vec_of(**moved, "position");
    EXPECT_NEAR(p1[0] - p0[0], *expected_dx, 0.01f);
    EXPECT_EQ(p1[1], p0[1]);
    EXPECT_EQ(p1[2], p0[2]);
    EXPECT_EQ(json::to_text(*(*moved)->find("result")->find("scale")),
              json::to_text(*(*scaled)->find("result")->find("scale")));
    EXPECT_EQ(entries(), *count + 2);
  }));
  // Escape in a drag puts the tree back and keeps no entry.
  add(once([this] { w_.x().tap("w"); }));
  add(once([this] {
    const Point p = handle(0, 0.6f);
    w_.move_to(p.first, p.second);
  }));
  passes(2);
  add(once([this] { w_.x().button(true); }));
  add(wait_for([this] { return s().gizmo_drag.has_value(); }));
  add(once([this] {
    const Point p = handle(0, 0.6f);
    w_.move_to(p.first + 60, p.second);
  }));
  passes(3);
  add(once([this] { w_.x().tap("Escape"); }));
  add(wait_for([this] { return !s().gizmo_drag; }));
  add(once([this] { w_.x().button(false); }));
  add(wait_for([this] { return s().pending_requests.empty(); }));
  passes(2);
  auto cancelled = std::make_shared<std::optional<json::Value>>();
  read("tree", cancelled);
  add(once([this, moved, cancelled, count] {
    EXPECT_EQ(json::to_text(**cancelled), json::to_text(**moved)) << "Escape put the tree back";
    EXPECT_EQ(entries(), *count + 2);
    EXPECT_TRUE(s().has_selection) << "the Escape was the drag's";
  }));
  deselect();
  picture("moved");
  // Rotate: the Z ring turned from its 45 degree point to its top tilts
  // the tree about z by the angle the pointer went round the pivot. The
  // trunk is where the move left it.
  pick("tree", [moved] {
    const Vec3f p = vec_of(**moved, "position");
    return Vec3f{p[0], p[1] + 0.8f, p[2]};
  });
  gizmo_ready();
  add(once([this] { w_.x().tap("e"); }));
  add(wait_for([this] { return s().gizmo_mode == editor::GizmoMode::Rotate; }));
  // From the ring's point at 45 degrees to its top: the expected turn is
  // the angle between where the two rays meet the ring's plane.
  add(once([this, expected_turn] {
    const float k = 0.8f * std::sqrt(0.5f);
    const editor::DrawnGizmo g = *editor::drawn_gizmo(s());
    const auto angle = [&](const Point& p) {
      const Vec3f d = editor::pick_direction(g.view.camera, s().window_rect, p.first, p.second);
      const engine::Vec3 c = g.view.camera.position;
      const float t = (g.view.pivot[2] - c.z) / d[2];
      return std::atan2(c.y + d[1] * t - g.view.pivot[1], c.x + d[0] * t - g.view.pivot[0]);
    };
    *expected_turn = (angle(handle(1, 0.8f)) - angle(handle(0, k, 1, k))) * 57.29578f;
    EXPECT_NEAR(*expected_turn, 45, 10);
  }));
  drag([this] { return handle(0, 0.8f * std::sqrt(0.5f), 1, 0.8f * std::sqrt(0.5f)); },
       [this] { return handle(1, 0.8f); }, 4, true);
  read("tree", rotated);
  add(once([this, rotated, moved, count, near, expected_turn] {
    const Vec3f r0 = vec_of(**moved, "rotation"), r1 = vec_of(**rotated, "rotation");
    EXPECT_NEAR(r1[2] - r0[2], *expected_turn, 0.5f);
    EXPECT_NEAR(r1[0], r0[0], 1e-3);
    EXPECT_NEAR(r1[1], r0[1], 1e-3);
    EXPECT_TRUE(near(vec_of(**rotated, "position"), vec_of(**moved, "position"), 1e-4f));
    EXPECT_TRUE(near(vec_of(**rotated, "scale"), vec_of(**moved, "scale"), 1e-4f));
    EXPECT_EQ(entries(), *count + 3);
  }));
  // Ctrl+S saves what the drags made.
  add(w_.chord({"Control_L", "s"}));
  add(wait_for([this] { return s().notice && s().notice->text.starts_with("Saved "); }));
  add(once([this, rotated] {
    Result<json::Value> scene = json::parse(read_file(w_.game() / "scenes" / "main.json").value_or(""));
    ASSERT_TRUE(scene && scene->find("entities"));
    const json::Value& want = *(*rotated)->find("result");
    for (const json::Value& e : scene->find("entities")->items()) {
      if (json::string_member(e, "name") != "tree") continue;
      for (const char* key : {"position", "rotation", "scale"})
        for (int i = 0; i < 3; ++i)
          EXPECT_NEAR((*e.find(key))[i].as_double(), (*want.find(key))[i].as_double(), 1e-3) << key << i;
    }
  }));
  deselect();
  picture("rotated");
  // Two undos take back the turn, then the move, one drag each.
  auto undone = std::make_shared<std::optional<json::Value>>();
  add(w_.chord({"Control_L", "z"}));
  add(wait_for([this] { return s().pending_requests.empty(); }));
  read("tree", undone);
  add(once([moved, undone] { EXPECT_EQ(json::to_text(**undone), json::to_text(**moved)); }));
  add(w_.chord({"Control_L", "z"}));
  add(wait_for([this] { return s().pending_requests.empty(); }));
  read("tree", undone);
  add(once([scaled, undone] { EXPECT_EQ(json::to_text(**undone), json::to_text(**scaled)); }));
  passes(3);
  picture("undone");
}

TEST_P(SceneViewWindow, PicksAndDragsWithTheMouseAtAnyFrameRate) {
  picks();
  shading();
  moving_picture();
  handles();
  drags();
  look();
  // Ctrl+Q asks, the two undos being unsaved; Don't Save ends the run.
  add(once([this] { w_.x().tap_chord({"Control_L", "q"}); }));
  add(wait_for([this] { return s().leave_prompt && s().control_spots.contains("Don't Save"); }));
  add(w_.click_at([this] {
    const editor::ScreenRect& r = s().control_spots.at("Don't Save");
    return Point{(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2};
  }));
  add(wait_for([] { return false; }));
  EXPECT_EQ(w_.run({"--edit", "--size", std::to_string(kWidth) + "x" + std::to_string(kHeight)}, std::move(script_)), 0);
  ASSERT_FALSE(w_.failed());

  std::map<std::string, asset::PngRgba> p;
  for (const char* name :
       {"start", "tree", "spinner", "sky", "wireframe", "lighting", "playing", "scaled", "moved", "rotated", "undone"}) {
    std::optional<asset::PngRgba> image = shot(name);
    ASSERT_TRUE(image) << name;
    p.emplace(name, std::move(*image));
  }
  const auto around = [](Point c, float r) { return editor::ScreenRect{c.first - r, c.second - r, c.first + r, c.second + r}; };
  const auto accent_near = [&](const std::string& picture, Point c, float r) {
    const editor::ScreenRect b = around(c, r);
    return count_near(p.at(picture), int(b.x0), int(b.y0), int(b.x1), int(b.y1), kAccent, 6);
  };
  // The view below the tool palette, whose chosen tool is lit in the accent.
  const editor::ScreenRect v{scene_.x0, scene_.y0 + 70, scene_.x1, scene_.y1};
  // Nothing selected: no selection mark anywhere in the view.
  for (const char* name : {"start", "sky", "scaled", "moved", "rotated", "undone"})
    EXPECT_EQ(count_near(p.at(name), int(v.x0), int(v.y0), int(v.x1), int(v.y1), kAccent, 6), 0) << name;
  // The sky above the horizon, below the tool palette: bright as it is lit,
  // in the lighting view and in play; dark behind the wireframe's lines,
  // whose crown shows no green there, nor in the lighting view's grey.
  const editor::ScreenRect sky{v.x0 + 10, v.y0, v.x1 - 10, v.y0 + 40};
  const auto dark = [](const Rgba& c) { return c[0] < 60 && c[1] < 60 && c[2] < 60; };
  const auto area = [](const editor::ScreenRect& r) { return int((r.x1 - r.x0) * (r.y1 - r.y0)); };
  for (const char* name : {"start", "lighting", "playing"})
    EXPECT_EQ(tally(p.at(name), sky, dark).count, 0) << name;
  EXPECT_GT(tally(p.at("wireframe"), sky, dark).count, area(sky) * 9 / 10);
  const int green = tally(p.at("start"), v, crown_green).count;
  EXPECT_GT(green, 200);
  EXPECT_LT(tally(p.at("wireframe"), v, crown_green).count, green / 10);
  EXPECT_LT(tally(p.at("lighting"), v, crown_green).count, green / 10);
  EXPECT_GT(tally(p.at("playing"), v, crown_green).count, green / 2) << "the game in play shows its colours";
  // The tree picked: its ring and the three arrows in their colours at its base.
  EXPECT_GT(accent_near("tree", pivots_["tree"], 16), 20);
  const editor::ScreenRect g = around(pivots_["tree"], 110);
  for (const Rgba& c : {kDanger, kSuccess, kWarning})
    EXPECT_GT(count_near(p.at("tree"), int(g.x0), int(g.y0), int(g.x1), int(g.y1), c), 20) << c[0];
  // The torus picked: its mark, none left at the tree.
  EXPECT_GT(accent_near("spinner", pivots_["spinner"], 16), 20);
  EXPECT_EQ(accent_near("spinner", pivots_["tree"], 16), 0);
  // Scaled along x about three times: the trunk's band holds that much more bark.
  const Point trunk = pivots_["trunk"];
  const editor::ScreenRect band{trunk.first - 80, trunk.second - 4, trunk.first + 80, trunk.second + 4};
  const int bark_before = tally(p.at("start"), band, bark).count, bark_after = tally(p.at("scaled"), band, bark).count;
  EXPECT_GT(bark_before, 10);
  EXPECT_GT(bark_after, bark_before * 2) << bark_before << " " << bark_after;
  // Moved 200 points to the right, trunk and all.
  const editor::ScreenRect wide{v.x0, band.y0, v.x1, band.y1};
  EXPECT_NEAR(tally(p.at("moved"), wide, bark).x - tally(p.at("scaled"), wide, bark).x, 200, 6);
  // Tilted to the left, then both drags undone.
  const Tally scaled = tally(p.at("scaled"), v, crown_green), moved = tally(p.at("moved"), v, crown_green),
              rotated = tally(p.at("rotated"), v, crown_green), undone = tally(p.at("undone"), v, crown_green);
  EXPECT_GT(scaled.count, 200);
  EXPECT_LT(rotated.x, moved.x - 20);
  EXPECT_NEAR(undone.x, scaled.x, 4);
  EXPECT_NEAR(undone.y, scaled.y, 4);
}

// A drag flicked out of the window: a handle pressed, carried past the
// window's edge and let go there, all within a frame at slowed frames. The
// pointer then comes back in with a single move, as a tablet or a remote
// desktop jumps it, and presses at once, 50 ms later or 1.5 s later: the
// press lands where it was made. On the tree it picks the tree; on a handle
// of the selection it takes that handle.
TEST_P(SceneViewWindow, APressAfterThePointerLeftTheWindowLandsWhereItWasMade) {
  struct Case {
    const char* what;
    const char* mode;  // the tool's key
    int flicked_axis;  // the handle flicked: the Y arrow down, or the X box right
    bool on_handle;    // the press back in: on the Y box, else on the tree
    int pause_ms;      // from the move back in to the press
  };
  const Case cases[] = {
      {"the Y arrow flicked down, the tree pressed with the move", "w", 1, false, 0},
      {"the Y arrow flicked down, the tree pressed 50 ms after the move", "w", 1, false, 50},
      {"the Y arrow flicked down, the tree pressed 1.5 s after the move", "w", 1, false, 1500},
      {"the X box flicked right, the Y box pressed 50 ms after the move", "r", 0, true, 50},
  };
  add(wait_for([this] {
    return s().editing && s().view_camera && s().scene_rect && s().entity_list_received &&
           s().pending_requests.empty() && s().outliner_entities.size() >= 3;
  }));
  passes(3);
  for (const Case& c : cases) {
    add(once([this, c] { w_.x().tap(c.mode); }));
    add(wait_for([this, c] {
      return s().gizmo_mode == (c.mode[0] == 'r' ? editor::GizmoMode::Scale : editor::GizmoMode::Move);
    }));
    pick("spinner", kRing);
    gizmo_ready();
    auto count = std::make_shared<size_t>();
    add(once([this, c, count] {
      *count = entries();
      const Point from = handle(c.flicked_axis, c.flicked_axis == 0 ? 0.97f : 0.8f);
      // Out past the bottom or the right edge, in five moves 10 ms apart.
      const Point to = c.flicked_axis == 0 ? Point{kWidth + 60.0f, from.second} : Point{from.first, kHeight + 60.0f};
      w_.move_to(from.first, from.second);
      w_.x().button(true);
      for (int i = 1; i <= 5; ++i) {
        w_.move_to(from.first + (to.first - from.first) * i / 5, from.second + (to.second - from.second) * i / 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      w_.x().button(false);
    }));
    add(wait_for([this] { return !s().gizmo_drag && !s().has_pending(editor::ReplyKind::Edit); }));
    add(once([this, c, count] { EXPECT_EQ(entries(), *count + 1) << c.what << ": the flick was a drag"; }));
    passes(8);
    // One move back in, then the press, held 40 ms.
    add(once([this, c] {
      const Point p = c.on_handle ? handle(1, 0.97f) : at(kCrown);
      w_.move_to(p.first, p.second);
    }));
    auto moved_at = std::make_shared<std::chrono::steady_clock::time_point>();
    add(once([moved_at] { *moved_at = std::chrono::steady_clock::now(); }));
    add(wait_for([c, moved_at] {
      return std::chrono::steady_clock::now() - *moved_at >= std::chrono::milliseconds(c.pause_ms);
    }));
    const auto answered = [this, c] {
      return c.on_handle ? s().gizmo_drag.has_value() : s().has_selection && s().selected_id == id("tree");
    };
    add(once([this] { w_.x().button(true); }));
    if (c.on_handle) {
      // Held until the drag begins or the frames that would show it went by.
      auto left = std::make_shared<int>(16);
      add(wait_for([answered, left] { return answered() || --*left <= 0; }));
      add(once([this, c, answered] {
        EXPECT_TRUE(answered()) << c.what << ": the press took no handle";
        w_.x().button(false);
      }));
    } else {
      add(once([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        w_.x().button(false);
      }));
      auto left = std::make_shared<int>(16);
      add(wait_for([answered, left] { return answered() || --*left <= 0; }));
      add(once([c, answered] { EXPECT_TRUE(answered()) << c.what << ": the press picked nothing"; }));
    }
    add(wait_for([this] { return !s().gizmo_drag && s().pending_requests.empty(); }));
    // The flick undone, for the next case's spinner where it was.
    add(w_.chord({"Control_L", "z"}));
    add(wait_for([this] { return s().pending_requests.empty(); }));
    passes(3);
  }
  // Another program takes the pointer while it rests on the sky (its menu
  // opens), the pointer goes out of the window and is let go there; then a
  // single move back in onto the tree and a press: the tree, not the sky
  // where the pointer was last seen.
  add(once([this] {
    w_.move_to((s().scene_rect->x0 + s().scene_rect->x1) / 2, s().scene_rect->y0 + 80);
  }));
  passes(4);
  add(once([this] {
    w_.x().take_pointer(true);
    w_.move_to(kWidth + 60.0f, kHeight / 2.0f);
    w_.x().take_pointer(false);
  }));
  passes(8);
  add(once([this] {
    const Point p = at(kCrown);
    w_.move_to(p.first, p.second);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    w_.x().button(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    w_.x().button(false);
  }));
  auto left = std::make_shared<int>(16);
  const auto tree = [this] { return s().has_selection && s().selected_id == id("tree"); };
  add(wait_for([tree, left] { return tree() || --*left <= 0; }));
  add(once([tree] { EXPECT_TRUE(tree()) << "the press back in after another program held the pointer"; }));
  EXPECT_EQ(w_.run({"--edit", "--size", std::to_string(kWidth) + "x" + std::to_string(kHeight)}, std::move(script_)), 0);
  ASSERT_FALSE(w_.failed());
}

INSTANTIATE_TEST_SUITE_P(FrameRates, SceneViewWindow, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Slowed" : "AsTheyCome"; });

}  // namespace scene_view
}  // namespace hv::play::testing

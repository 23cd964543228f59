#pragma once
// The scene editor's share of the window's frames, as the frame loop calls
// it: start-up, the play toggle, the per-frame services, the editor's part
// of the UI pass and the actions after it, the clicks on the world, and the
// last moment before the window goes. The editor module implements it; the
// program entry hands the window its maker. A run without one (a player's)
// has no editor.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/camera/camera.h"
#include "engine/commands/activity.h"
#include "engine/sim/app_message.h"
#include "engine/sim/sim_exchange.h"
#include "engine/sim/sim_stats.h"
#include "engine/stats/frame_stats.h"
#include "platform/threads/channel.h"
#include "render/scene/frame_uniforms.h"
#include "ui/kit/response.h"

namespace hv::shell {

// What the editor asks of the window after a pass: 0 to 7 start a resize
// drag from an edge or corner (north, south, east, west, then the corners
// north-east, south-east, north-west, south-west), Move a move drag as from
// a caption, and the three window buttons. Close ends the run as the
// window's own close request does.
enum class WindowAction : uint8_t {
  ResizeNorth, ResizeSouth, ResizeEast, ResizeWest, ResizeNorthEast, ResizeSouthEast, ResizeNorthWest,
  ResizeSouthWest, Move, ToggleMaximize, Minimize, Close,
};

// The window's last frames and the simulation's last ticks, oldest first,
// at most 240 each, with the tick rate and the frames' summary.
inline constexpr size_t kFrameRingSize = 240;
struct FrameRings {
  std::deque<engine::FrameSample> frames;
  std::deque<engine::TickSample> ticks;
  uint32_t tick_rate = 0;
  engine::FrameSummary summary;
};

// What the frame knows when it calls the editor.
struct EditorFrame {
  ui::Rect window;  // the window's content area, in points
  std::optional<engine::Camera> camera;  // the drawn camera; none before the first world frame
  // The paths of the files dropped on the window since the last frame.
  std::vector<std::string> dropped_files;
  const FrameRings* rings = nullptr;     // none outside a window
  bool maximized = false;
  // A popup or menu was open as the UI pass began (PassInput).
  bool popup_was_open = false;
  // Seconds since the person made the input the UI pass took, and since
  // the last press of the primary button (PassInput).
  double input_age = 0;
  std::optional<double> primary_press_age;
  // The points the pointer passed through in that input, in order, in
  // points (ui::pointer_path): at a few frames a second a drag goes a long
  // way between two frames, not straight.
  std::vector<std::array<float, 2>> pointer_path;
};

// The picture a press on the world was made on: the camera of the last
// frame shown and what that frame drew. The press is handled a frame or
// more later, when the camera or the entities may have moved.
struct SeenFrame {
  engine::Camera camera;
  // The id of the entity drawn nearest along the ray from `from` in the
  // direction `dir`, through its mesh's own shape; none when the ray meets
  // nothing drawn, or first meets the land the terrain made.
  std::function<std::optional<uint64_t>(const engine::Vec3& from, const engine::Vec3& dir)> pick;
};

// Where presses wait for what the editor is about to show, as its last
// pass and the actions after it left it: a press made before it shows was
// aimed at it.
struct AwaitedPresses {
  // A dialog the person asked for is yet to show: every press waits.
  bool everywhere = false;
  // Panels whose content is on its way from the game ("Loading..."): a
  // press over one waits.
  std::vector<ui::Rect> over;
};

class EditorLink {
 public:
  virtual ~EditorLink() = default;

  // Shows the editor when it is hidden (pausing the game) and hides it when
  // it is shown (letting the game run).
  virtual void toggle_play() = 0;
  virtual bool editing() const = 0;
  // The editor shows its Scene view (clicks reach the world there).
  virtual bool scene_view() const = 0;
  // A dock splitter is hovered or dragged: presses belong to it.
  virtual bool splitter_active() const = 0;
  // Something of the editor holds Escape (a gizmo drag).
  virtual bool holds_escape() const = 0;
  // A panel of the editor holds the keyboard without a widget of the UI
  // having it (the Agent tab given it by Ctrl+L, its field yet to show):
  // keys are the editor's, none a tool key or the game's.
  virtual bool holds_keys() const { return false; }
  // The game runs on under the shown editor (its Play): the game's keys
  // are the game's, W, E and R among them.
  virtual bool game_plays() const { return false; }
  // The game plays under the shown editor's Scene view and nothing of the
  // editor would take an Escape (a drag, a dialog, the palette, the brush).
  virtual bool game_hears_escape() const { return false; }
  // The preferences the kit's widgets read as flags every frame.
  virtual bool reduced_motion() const = 0;
  virtual bool seam_pills() const = 0;
  // The preferences' zoom of the whole UI, which the window applies once,
  // before its first frame; none: the UI's own size.
  virtual std::optional<float> ui_scale() const { return std::nullopt; }
  // How the Scene view shades the world while the editor shows.
  virtual render::ShadingMode shading() const { return render::ShadingMode::Lit; }
  // W, E and R: the gizmo's mode, 0 move, 1 rotate, 2 scale.
  virtual void set_gizmo_mode(uint8_t mode) = 0;

  // Every frame, shown or not: the agent chat's poll and the answers to the
  // editor's commands.
  virtual void frame_services(const EditorFrame& frame) = 0;
  // Inside the UI pass, before the root's overlays and the game's screens.
  virtual void draw(const EditorFrame& frame) = 0;
  // After the UI pass: the actions the pass queued.
  virtual void run_actions() = 0;
  // The window actions those actions asked for, in their order, taken once.
  virtual std::vector<WindowAction> take_window_actions() { return {}; }
  // Between passes, for the next one's input: where its presses wait for
  // what the editor is about to show (ui::InputQueue::set_presses_held_for_panels).
  virtual AwaitedPresses presses_awaited() const { return {}; }
  // Where the world shows between the editor's panels, from the last pass;
  // none while the editor is hidden.
  virtual std::optional<ui::Rect> world_area() const = 0;
  // What the editor shows in the world's top-left corner (its tools), from
  // the last pass: the frame-rate counter keeps clear of it.
  virtual std::optional<ui::Rect> world_corner_taken() const { return std::nullopt; }

  // A left press over the world at (x, y) points while the editor is shown,
  // made on the picture `seen`; true when the editor took it (a gizmo drag
  // began, or the press fell on handles that picture showed), so the game
  // does not get it.
  virtual bool press_world(const SeenFrame& seen, float x, float y, bool adds) = 0;
  // A command the simulation forwarded to the main thread.
  virtual void answer_request(engine::AppRequest request) = 0;
  // What a command of the agent did and where (the agent's cursor follows it).
  virtual void agent_activity(const engine::ActivityNote& note) { (void)note; }
  // A problem the user should see in the editor (a texture that failed).
  virtual void report_problem(const std::string& text) = 0;
  // The window is about to go while the simulation still runs.
  virtual void before_leaving() = 0;
  // The person asked to close the window (or the game or an agent asked to
  // quit): true when the run may end now;
  // false while the editor asks first (unsaved work), ending the run later
  // by its window action Close once the person agreed.
  virtual bool may_leave() { return true; }
};

struct EditorLinkStart {
  std::shared_ptr<Channel<engine::AppMessage>> to_sim;
};

using EditorMaker = std::function<std::unique_ptr<EditorLink>(const EditorLinkStart&)>;

}  // namespace hv::shell

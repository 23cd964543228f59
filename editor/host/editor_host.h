#pragma once
// The scene editor as the window's frame loop meets it: built with the
// window, before its first frame (preferences read, the agent chat started
// when the game has one), then called at fixed points of every frame.

#include <chrono>
#include <functional>
#include <memory>

#include "editor/chat/agent_host.h"
#include "editor/gizmo/gizmo.h"
#include "editor/state/editor_action.h"
#include "platform/core/owned.h"
#include "shell/app/editor_link.h"

namespace hv {
class ProjectChanges;  // platform/fs/project_changes.h
}

namespace hv::editor {

struct EditorState;

struct EditorHostStart {
  // What the agent chat asks of the game; none when this game has no agent chat.
  std::shared_ptr<const AgentHost> agent_host;
  // The editor's clock; the steady clock when none.
  std::function<std::chrono::steady_clock::time_point()> now;
  // The script debugger's shared state; none without a game script host.
  std::shared_ptr<engine::DebugGate> debug_gate;
  // Opens on the Workshop (--code) rather than the Scene view.
  bool open_workshop = false;
  // The game's record of project files changed beside its commands, which
  // collaboration's file sync tells of what peers wrote; none without a game.
  std::shared_ptr<ProjectChanges> project_changes;
};

class EditorHost final : public shell::EditorLink {
 public:
  EditorHost(const shell::EditorLinkStart& link, EditorHostStart start);
  ~EditorHost() override;

  void toggle_play() override;
  bool editing() const override;
  bool scene_view() const override;
  bool splitter_active() const override;
  // A drag, the collaboration pop-up and Join dialog, and the Agent tab's
  // popups and shortcuts take Escape.
  bool holds_escape() const override;
  bool holds_keys() const override;
  bool game_plays() const override;
  bool game_hears_escape() const override;
  bool reduced_motion() const override;
  bool seam_pills() const override;
  std::optional<float> ui_scale() const override;
  render::ShadingMode shading() const override;
  void set_gizmo_mode(uint8_t mode) override;
  void frame_services(const shell::EditorFrame& frame) override;
  void draw(const shell::EditorFrame& frame) override;
  void run_actions() override;
  std::vector<shell::WindowAction> take_window_actions() override;
  std::optional<ui::Rect> world_area() const override;
  std::optional<ui::Rect> world_corner_taken() const override;
  bool press_world(const shell::SeenFrame& seen, float x, float y, bool adds) override;
  void answer_request(engine::AppRequest request) override;
  void agent_activity(const engine::ActivityNote& note) override;
  void report_problem(const std::string& text) override;
  void before_leaving() override;
  bool may_leave() override;
  // A dialog asked for and yet to show holds every press; the inspector's
  // tab and the Workshop's Explorer waiting for their records hold the
  // presses over them.
  shell::AwaitedPresses presses_awaited() const override;

  EditorState& state() { return *state_; }
  ActionQueue& actions() { return actions_; }

 private:
  void poll_agent_chat();
  void step_collab();
  // The Workshop's per-frame step of the preferences: a folder the user
  // trusted and the panel sizes go into editor.json.
  void keep_workshop_prefs();

  Owned<EditorState> state_;
  ActionQueue actions_;
  // The gizmo the last pass drew, and the one before it: a press handled
  // in this pass was made on the picture of the pass before. With when each
  // was drawn, and whether the last pass drew none only because the
  // selection's values were still on their way.
  std::optional<DrawnGizmo> drawn_gizmo_, seen_gizmo_;
  EditorClock::time_point drawn_at_{}, seen_at_{};
  bool gizmo_awaited_ = false;
  bool chat_busy_seen_ = false;
  uint64_t chat_changes_seen_ = 0;
};

// The maker the program entry hands the window.
shell::EditorMaker editor_maker(EditorHostStart start);

}  // namespace hv::editor

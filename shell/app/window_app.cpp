#include "shell/app/window_app.h"

#include <SDL2/SDL.h>

#include <bitset>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <future>
#include <mutex>
#include <variant>

#include "engine/input/gamepads.h"
#include "engine/stats/first_world_frame.h"
#include "engine/stats/frame_stats.h"
#include "platform/os/clock.h"
#include "platform/os/output.h"
#include "platform/threads/pool.h"
#include "platform/threads/sdl_init.h"
#include "render/gpu/hardware_report.h"
#include "render/gpu/quality.h"
#include "render/post/post_targets.h"
#include "render/records/instance_extraction.h"
#include "shell/app/frame_ui.h"
#include "shell/app/headset.h"
#include "shell/app/imgui_pass.h"
#include "shell/app/scene_link.h"
#include "shell/app/window_output.h"
#include "shell/app/screenshots.h"
#include "shell/app/start_ahead.h"
#include "shell/app/window_start.h"
#include "shell/app/world_frame.h"
#include "shell/app/x_errors.h"
#include "shell/frame/draw_list.h"
#include "shell/frame/frame_clocks.h"
#include "shell/frame/interpolation.h"
#include "shell/frame/view.h"
#include "shell/frame/window_drag.h"
#include "shell/frame/window_settings.h"
#include "shell/keys/input_wait.h"
#include "shell/keys/key_rules.h"
#include "shell/report/bench_report.h"
#include "shell/ui_root/game_ui_clicks.h"
#include "shell/ui_root/ui_root.h"
#include "ui/input/pointer_path.h"
#include "ui/input/sdl_input.h"
#include "ui/kit/kit.h"

namespace hv::shell {

namespace {

using engine::AppMessage;
using Seconds = std::chrono::duration<float>;
using SceneMade = render::RenderResult<std::unique_ptr<render::SceneRenderer>>;

constexpr int kUnfocusedWaitMs = 66;

float ms(Clock::duration d) { return std::chrono::duration<float, std::milli>(d).count(); }

// The commands the editor answers on the main thread; until it exists they say so.
void answer_app_request(engine::AppRequest request) {
  const std::string name = request.request.name;
  std::move(request.request).reply_error(name + " is not available in this build yet");
}

// A frame of the UI alone before the world's first frame: the splash at
// the loading clock's time while it is on, else nothing.
class LoadingUi : public render::UiFrame {
 public:
  LoadingUi(ImguiPass& pass, bool splash) : pass_(pass), splash_(splash) {}
  void run(float time) override {
    // Input waits for the world's first frame, which tells what takes it
    // (the game's own Escape among them).
    output_ = &pass_.run([&](const PassInput&) {
      if (splash_) draw_splash(time);
    }, false);
  }
  render::UiOutput& output() override { return *output_; }

 private:
  ImguiPass& pass_;
  bool splash_;
  render::UiOutput* output_ = nullptr;
};

// The UI's size in its points, and its pixels a point.
struct UiSize {
  float width = 0, height = 0, pixels_per_point = 1;
};

class App {
 public:
  App(AppStart start, std::unique_ptr<WindowGpu> gpu, UiContextStart ui, std::unique_ptr<Headset> headset)
      : start_(std::move(start)),
        gpu_(std::move(gpu)),
        ui_pass_(gpu_->window, std::move(ui)),
        pads_(engine::init_gamepads()),
        headset_(std::move(headset)),
        vr_status_(gpu_->vr_status) {
    // The editor is built with the window, before its first frame.
    if (start_.editor && !start_.window.player) editor_ = start_.editor(EditorLinkStart{start_.to_sim});
    // The preferences' UI scale, once a run, from the first frame on.
    if (editor_)
      if (std::optional<float> scale = editor_->ui_scale()) ui_pass_.set_zoom(*scale);
    decorations_ = !(start_.window.editor && !start_.window.player);
    const auto now = Clock::now();
    start_time_ = now;
    frame_end_ = now;
    loading_.active = start_.window.splash;
    loading_.last = now;
    if (start_.window.shot) shot_path_ = start_.window.shot->string();
    if (start_.window.bench) bench_.emplace(*start_.window.bench);
  }

  ~App() {
    if (gpu_ && gpu_->presenter) render::wait_for_frames(gpu_->presenter->frame_fences);
    // The session and its swapchains go before the device they were made on.
    headset_.reset();
    if (latest_) start_.mailbox->give_back(std::move(latest_));
    if (prev_) start_.mailbox->give_back(std::move(prev_));
  }

  // The first frame, a UI-only one, drawn while a worker still makes the
  // scene renderer; the window is shown once both are done. A failure of
  // the scene renderer, which start-up makes before the UI renderer, is
  // the one reported when both fail, and the window then stays hidden.
  render::RenderStatus first_frame(std::future<SceneMade> scene_ready) {
    LoadingUi ui(ui_pass_, loading_.active);
    const render::RenderStatus done =
        render::present_ui_frame(*gpu_->presenter, window_pixels(gpu_->window), ui, *gpu_->ui, 0.0f);
    SceneMade scene = scene_ready.get();
    if (!scene) return std::unexpected(std::move(scene.error()));
    scene_.take_renderer(std::move(*scene));
    if (!done) return done;
    SDL_ShowWindow(gpu_->window);
    // --edit: the editor opens with the game paused.
    if (editor_ && start_.window.editor) editor_->toggle_play();
    return {};
  }

  bool editing() const { return editor_ && editor_->editing(); }

  // The run is asked to end (the window's close, a quit of the game or of
  // an agent): the editor asks first while work is unsaved, and ends the
  // run by its Close once the person agreed. True when it ends now.
  bool may_end() {
    if (editor_ && !editor_->may_leave()) {
      editor_shown_ = editor_shown_ || editor_->editing();
      if (editor_->editing()) mouse_in_game_ = false;
      // The question is asked where it can be seen: a close from the
      // taskbar may come to a minimised window.
      if (SDL_GetWindowFlags(gpu_->window) & SDL_WINDOW_MINIMIZED) SDL_RestoreWindow(gpu_->window);
      return false;
    }
    leaving();
    return true;
  }

  // The window is about to go while the simulation runs: the editor may
  // still keep what its scene has not saved.
  void leaving() {
    if (editor_ && !(start_.sim_finished && start_.sim_finished->load())) editor_->before_leaving();
    render::wait_for_frames(gpu_->presenter->frame_fences);
  }

  // One pass of the loop: wait as the pacing says, handle the events, poll
  // the pads, draw a frame. False once the loop is to end.
  std::expected<bool, render::AppError> pass() {
    ui::slow_frame_pause(pass_start_);
    pass_start_ = ui::ui_input_now();
    const Uint32 flags = SDL_GetWindowFlags(gpu_->window);
    // Input still queued for the UI wants frames, whatever the window shows.
    const bool minimised = (flags & SDL_WINDOW_MINIMIZED) && !ui_pass_.input_waiting();
    const bool focused = (flags & SDL_WINDOW_INPUT_FOCUS) || ui_pass_.input_waiting();
    // What was taken out of the window layer's queue in the last pass comes first.
    while (!taken_events_.empty()) {
      const SDL_Event taken = taken_events_.front();
      taken_events_.pop_front();
      if (!handle_event(taken)) return false;
    }
    SDL_Event event;
    bool have = false;
    input_wait_.reading(ui::ui_input_now());
    // A headset wants its frames whatever the window shows.
    if (headset_) {
      have = SDL_PollEvent(&event) == 1;
    } else if (minimised && !loading_.active) {
      have = SDL_WaitEvent(&event) == 1;
    } else if (!focused && !loading_.active) {
      have = SDL_WaitEventTimeout(&event, kUnfocusedWaitMs) == 1;
    } else {
      have = SDL_PollEvent(&event) == 1;
    }
    while (have) {
      if (!handle_event(event)) return false;
      have = SDL_PollEvent(&event) == 1;
    }
    input_wait_.read(ui::ui_input_now());
    if (x_window_gone(gpu_->window)) return window_gone();
    follow_window_drag();
    for (engine::PadMessage& m : engine::poll_gamepads(pads_, window_focused())) send(std::move(m));
    if (SDL_GetWindowFlags(gpu_->window) & SDL_WINDOW_MINIMIZED && !loading_.active && !headset_) {
      // No pass takes the input while minimised: the keys held in the game
      // go up now rather than once the window is back.
      if (std::exchange(focus_losses_unsent_, 0) > 0) send(engine::app::FocusLost{});
      return true;
    }
    auto frame = run_frame();
    if (!frame && x_window_taken_away(gpu_->window)) return window_gone();
    return frame;
  }

 private:
  void send(AppMessage message) { start_.to_sim->send(std::move(message)); }

  // Another program took the window away without a close: the run ends as
  // by a signal, the editor keeping its autosave.
  bool window_gone() {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    return handle_event(quit);
  }

  bool window_focused() const { return SDL_GetWindowFlags(gpu_->window) & SDL_WINDOW_INPUT_FOCUS; }

  void set_cursor_captured(bool wanted) {
    if (wanted == cursor_captured_) return;
    // The window layer drops the pointer motion still in its queue as it
    // enters or leaves relative mode: what waits there goes to the UI's
    // queue first, as the mode it was made in reads it, so a quick look made
    // right after the press turns the camera by all of it. A close waits for
    // the next pass, which handles it whole; a focus lost on the way
    // captures nothing.
    SDL_PumpEvents();
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
      const bool closes = event.type == SDL_QUIT ||
                          (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE);
      if (closes || !taken_events_.empty())
        taken_events_.push_back(event);
      else
        (void)handle_event(event);
    }
    if (wanted && !window_focused()) return;
    cursor_captured_ = wanted;
    send(engine::app::MouseCaptured{wanted});
    if (SDL_SetRelativeMouseMode(wanted ? SDL_TRUE : SDL_FALSE) != 0 && wanted) SDL_SetWindowGrab(gpu_->window, SDL_TRUE);
    if (!wanted) SDL_SetWindowGrab(gpu_->window, SDL_FALSE);
    SDL_ShowCursor(wanted ? SDL_DISABLE : SDL_ENABLE);
  }

  bool frame_frees_cursor() const { return latest_ && latest_->screen_frees_cursor; }

  // False when the event ends the loop. Keys, buttons and the wheel wait in
  // the UI's queue: each pass hands its share to the UI and to the handlers
  // below, so that a press meets the panels of the frame that was seen.
  bool handle_event(const SDL_Event& event) {
    ui_pass_.feed(event);
    switch (event.type) {
      case SDL_QUIT:
        leaving();
        return false;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
          // What came before the close reaches the panels first, as it does
          // before Ctrl+Q: a digit just typed into a field is its value. (Not
          // while loading or minimised, when no pass would take it.)
          if (latest_ && ui_pass_.input_waiting() && !(SDL_GetWindowFlags(gpu_->window) & SDL_WINDOW_MINIMIZED)) {
            close_after_input_ = true;
            return true;
          }
          return !may_end();
        }
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || event.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED)
          window_output_.window_changed();
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
          // The game hears of it in its place among the input, which the
          // pass takes in order (`handle_pass_buttons`): the keys made
          // before it, which reach the game a frame's time after they were
          // made, are not let go before that.
          if (event.window.windowID == SDL_GetWindowID(gpu_->window)) ++focus_losses_unsent_;
          look_held_ = false;
          mouse_in_game_ = false;
          set_cursor_captured(false);
        }
        return true;
      case SDL_DROPFILE:
        if (event.drop.file) {
          dropped_files_.emplace_back(event.drop.file);
          SDL_free(event.drop.file);
        }
        return true;
      default: return true;
    }
  }

  // The pass's keys and wheel, in their order, before the panels read the
  // frame: what a key does depends on what held the keyboard when it came.
  // The buttons come after the panels, but a right button's release ends
  // the look for the keys after it here: they are the editor's again. What
  // the game is to hear of them waits for the buttons, to go with them in
  // the order it was made (`pass_sends_`).
  void handle_pass_keys(const PassInput& input) {
    bool looking = look_held_;
    pass_sends_.clear();
    for (std::size_t i = 0; i < input.events.size(); ++i) {
      const ui::InputEvent& e = input.events[i];
      if (e.kind == ui::InputKind::Wheel) {
        if (auto sent = wheel_lines(e.wheel_y, input.wants_pointer))
          pass_sends_.push_back({i, engine::app::Wheel{*sent, e.made}});
      } else if (e.kind == ui::InputKind::Key) {
        handle_key(e, input, looking, i);
      } else if (e.kind == ui::InputKind::Button && e.button == 1 && !e.down) {
        looking = false;
      }
    }
  }

  void handle_key(const ui::InputEvent& e, const PassInput& input, bool looking, std::size_t index) {
    KeyContext context;
    context.ui_wants_keyboard = input.wants_keyboard || (editor_ && editor_->holds_keys());
    context.ui_text_focus = input.wants_text;
    context.chat_open = ui_state_.chat_input.open;
    // A paused game under the shown editor reads no key; one playing there
    // hears an Escape that nothing of the editor would take.
    const bool game_hears = !editing() || (editor_ && editor_->game_hears_escape() && !input.popup_was_open &&
                                           !input.popup_open);
    context.game_takes_escape = latest_ && latest_->game_takes_escape && game_hears;
    context.player_mode = start_.window.player || !editor_;
    context.editor_session = editor_ && (start_.window.editor || editor_shown_);
    context.mouse_in_game = mouse_in_game_;
    context.look_held = looking;
    if (editor_) {
      context.editing = editor_->editing();
      context.editor_scene_view = editor_->scene_view();
      context.editor_holds_escape = editor_->holds_escape();
      context.game_live = editor_->game_plays();
    }
    const bool chord = (e.mods & (ui::kModCtrl | ui::kModAlt | ui::kModSuper)) != 0;
    const bool known = e.key > 0 && e.key < int(own_keys_held_.size());
    context.own_key_held = known && own_keys_held_.test(std::size_t(e.key));
    const KeyOutcome out = key_outcome(KeyEvent{e.key, e.down, false, chord}, context);
    if (known && (out.own_key || !e.down)) own_keys_held_.set(std::size_t(e.key), out.own_key);
    if (out.release_game_mouse) mouse_in_game_ = false;
    if (out.toggle_play && editor_) toggle_play();
    if (out.gizmo_mode && editor_) editor_->set_gizmo_mode(*out.gizmo_mode);
    if (out.cycle_overlay) overlay_mode_ = next_overlay_mode(overlay_mode_);
    if (out.toggle_fullscreen) {
      const bool full = SDL_GetWindowFlags(gpu_->window) & SDL_WINDOW_FULLSCREEN;
      SDL_SetWindowFullscreen(gpu_->window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    }
    if (out.quit) quit_by_key_ = true;
    if (!out.send) return;
    pass_sends_.push_back({index, engine::app::Key{e.down, *out.send, e.made, e.down ? ui_clicks_.number_key() : 0}});
    // What the game heard is not typed as well: a script stopped at a
    // breakpoint by this press brings the code editor up under the key.
    if (e.down) ui_pass_.keep_for_world(e);
  }

  // The pass's buttons, after the panels were drawn: a press on a panel, a
  // seam or an open popup is theirs; the rest reach the world and the game.
  // The motion between them goes in its place: what was made before a
  // right press does not turn the camera the press captures, what came
  // after it does. So do the keys and the wheel the game hears: the game
  // takes the input held back by the time each change was made, never one
  // change ahead of the one sent before it, so a click sent after the keys
  // of its frame would wait for a key made after it.
  // The pointer goes to the game with the input, where each change left
  // it: a click sees the pointer where it was made, the motion where it
  // went. The pointer events ahead of the pass's first change were placed
  // with their motion before the pass.
  void handle_pass_buttons(const PassInput& input) {
    auto next_send = pass_sends_.begin();
    bool past_placed = false;
    for (std::size_t i = 0; i < input.events.size(); ++i) {
      const ui::InputEvent& e = input.events[i];
      past_placed = past_placed || e.kind == ui::InputKind::Button || e.kind == ui::InputKind::Key ||
                    e.kind == ui::InputKind::Wheel;
      if (e.kind == ui::InputKind::PointerMoved) add_motion({e.dx, e.dy, e.made});
      if (past_placed && e.kind == ui::InputKind::PointerMoved) place_pointer(std::pair{e.x, e.y});
      if (past_placed && e.kind == ui::InputKind::PointerGone) place_pointer(std::nullopt);
      if (next_send != pass_sends_.end() && next_send->first == i) {
        send_motion();
        for (; next_send != pass_sends_.end() && next_send->first == i; ++next_send)
          send_held_back(std::move(next_send->second));
      }
      if (e.kind == ui::InputKind::Focus && !e.down && focus_losses_unsent_ > 0) {
        send_motion();
        --focus_losses_unsent_;
        send(engine::app::FocusLost{});
      }
      if (e.kind != ui::InputKind::Button) continue;
      // The motion before the button, then the pointer at the button's place.
      send_motion_alone();
      place_pointer(std::pair{e.x, e.y});
      tell_pointer();
      handle_button(e, input);
    }
    send_motion();
    pass_sends_.clear();
  }

  // A key change or a wheel's step reaches the game a frame's time after it
  // was made, as the change before it did, however the frames fell between
  // them.
  void send_held_back(AppMessage message) {
    if (auto* key = std::get_if<engine::app::Key>(&message))
      key->wait = input_wait_.wait(key->time, ui::ui_input_now());
    if (auto* wheel = std::get_if<engine::app::Wheel>(&message))
      wheel->wait = input_wait_.wait(wheel->time, ui::ui_input_now());
    send(std::move(message));
  }

  // The device's motion, as the game takes it: not while the game asks for
  // the mouse and has not got it. It goes in batches of one time each, held
  // back by that time as the keys are.
  void add_motion(const ui::DeviceMotion& motion) {
    if (!window_focused() || (latest_ && !cursor_captured_ && latest_->camera.mouse_lock)) return;
    if (motion.made != motion_made_) send_motion();
    mouse_motion_.x += motion.dx;
    mouse_motion_.y += motion.dy;
    motion_made_ = motion.made;
  }
  // The motion gathered so far goes, then where it left the pointer.
  void send_motion() {
    send_motion_alone();
    tell_pointer();
  }
  void send_motion_alone() {
    if (auto motion = mouse_.take(std::exchange(mouse_motion_, {}), cursor_captured_)) {
      motion->wait = input_wait_.wait(motion_made_, ui::ui_input_now());
      send(*motion);
    }
  }

  // Where the input sent to the game leaves the pointer, in points (none:
  // it left the window), as the toolkit floors it.
  void place_pointer(std::optional<std::pair<float, float>> at) {
    input_pointer_ = at ? std::optional(engine::Vec2{std::floor(at->first), std::floor(at->second)}) : std::nullopt;
  }
  // The pointer told to the game where the world shows, when it changed:
  // where the input sent left it, else where the toolkit has it.
  void tell_pointer() {
    int window_w = 0, window_h = 0;
    SDL_GetWindowSize(gpu_->window, &window_w, &window_h);
    std::optional<engine::Vec2> pointer;
    if (input_pointer_)
      pointer = *input_pointer_;
    else if (float x, y; ui_pass_.pointer(x, y))
      pointer = engine::Vec2{x, y};
    ViewportRect rect{0, 0, ui::zoomed_points(window_w, ui_pass_.zoom()), ui::zoomed_points(window_h, ui_pass_.zoom())};
    if (editor_)
      if (std::optional<ui::Rect> world = editor_->world_area())
        rect = ViewportRect{world->min.x, world->min.y, world->max.x, world->max.y};
    const float aspect = window_aspect(unsigned(window_w), unsigned(window_h));
    if (auto told = pointer_.tell(viewport_pointer(cursor_captured_, pointer, rect, aspect))) send(*told);
  }

  void handle_button(const ui::InputEvent& e, const PassInput& input) {
    const bool pressed = e.down;
    if (!send_mouse_button(pressed, input.wants_pointer || input.popup_open)) return;
    // A press on a dock's seam is the seam's.
    if (pressed && editing() && editor_->splitter_active()) return;
    if (pressed && editing()) {
      const std::optional<ui::Rect> world = editor_->world_area();
      if (!world || e.x < world->min.x || e.y < world->min.y || e.x >= world->max.x || e.y >= world->max.y) return;
    }
    // A game playing in the editor that holds the mouse gets it by a click
    // in its view; the click itself is not the game's.
    if (pressed && e.button == 0 && editing() && editor_->game_plays() && latest_ && latest_->camera.mouse_lock &&
        !mouse_in_game_ && !frame_frees_cursor()) {
      mouse_in_game_ = true;
      return;
    }
    // Once it holds the mouse, the clicks are the game's: nothing is picked.
    if (pressed && e.button == 0 && editing() && latest_ && !mouse_in_game_) {
      const bool adds = (e.mods & (ui::kModShift | ui::kModCtrl | ui::kModSuper)) != 0;
      if (editor_->press_world(seen_frame(), e.x, e.y, adds)) return;
    }
    engine::app::MouseButton b;
    b.pressed = pressed;
    // Held back as the keys are, so that it is held as long as it was.
    b.time = e.made;
    b.wait = input_wait_.wait(e.made, ui::ui_input_now());
    if (e.button >= 0) {
      b.kind = uint16_t(e.button);
    } else {
      b.kind = 5;
      b.number = uint16_t(e.raw_button);
    }
    send(b);
    if (b.kind != 1) return;
    bool capture;
    if (latest_) {
      const bool look = pressed && (latest_->camera.fly || editing()) && !frame_frees_cursor();
      look_held_ = look;
      // The keys are the camera's while it turns: a field that had them lets go.
      if (look && editing()) ui::release_keyboard();
      capture = look || (latest_->camera.mouse_lock && !(frame_frees_cursor() || (editing() && !mouse_in_game_)));
    } else {
      look_held_ = pressed;
      capture = pressed;
    }
    set_cursor_captured(capture);
  }

  // The picture the person clicked on: the ray goes through its camera and
  // meets what it drew, where it drew it, however the world moved since.
  SeenFrame seen_frame() const {
    SeenFrame seen;
    seen.camera = shown_camera_ ? *shown_camera_ : latest_->camera;
    const std::span<const render::FrameInstance> drawn =
        shown_camera_ ? std::span<const render::FrameInstance>(shown_instances_) : std::span(interp_);
    seen.pick = [this, drawn, near = seen.camera.near_distance](const engine::Vec3& from,
                                                                const engine::Vec3& dir) -> std::optional<uint64_t> {
      const std::optional<render::DrawnHit> hit = scene_.pick(drawn, {from, dir, near});
      // The land names nothing, as the sky does.
      if (!hit || hit->pick_id == 0) return std::nullopt;
      return uint64_t(hit->pick_id);
    };
    return seen;
  }

  // What the simulation sent since the last frame. A failed upload ends
  // the frame loop and leaves the messages after it unread.
  render::RenderStatus take_sim_messages() {
    while (std::optional<engine::SimMessage> message = start_.from_sim->try_recv()) {
      if (auto* shot = std::get_if<engine::sim::Screenshot>(&*message)) {
        const json::Value& args = shot->request.request.args;
        const json::Value* editor = args.is_object() ? args.find("editor") : nullptr;
        screenshot_requests_.push_back(ShotRequest{std::move(shot->request.request), shot->request.path,
                                                   editor && editor->is_bool() && editor->as_bool()});
      } else if (auto* app = std::get_if<engine::sim::App>(&*message)) {
        if (editor_)
          editor_->answer_request(std::move(app->request));
        else
          answer_app_request(std::move(app->request));
      } else if (auto* window = std::get_if<engine::sim::Window>(&*message)) {
        apply_window_change(window->change);
      } else if (std::holds_alternative<engine::sim::Quit>(*message)) {
        // The game or an agent asked to quit: as the window's close.
        quit_ = quit_ || may_end();
      } else if (auto* texture = std::get_if<engine::sim::TextureUpload>(&*message); texture && !texture->texture) {
        // A texture that did not build leaves its entry empty; the run goes
        // on, so that nothing unsaved is lost for one picture.
        const std::string text =
            "Texture " + std::to_string(texture->index) + " not loaded: " + texture->texture.error().message;
        err_line(text);
        if (editor_) editor_->report_problem(text);
        scene_.clear_texture(texture->index);
      } else if (auto* effect = std::get_if<engine::sim::CommandEffect>(&*message)) {
        if (editor_) editor_->agent_activity(effect->note);
      } else {
        if (auto taken = scene_.take_upload(std::move(*message)); !taken) return taken;
      }
    }
    return {};
  }

  // A simulation that ended without saying that it quits ends the run.
  bool simulation_gone() const { return !quit_ && start_.sim_finished && start_.sim_finished->load(); }

  void toggle_play() {
    editor_->toggle_play();
    editor_shown_ = editor_shown_ || editor_->editing();
    if (!editor_->editing()) mouse_in_game_ = false;
  }

  // The window follows the pointer while a resize or move drag runs.
  void follow_window_drag() {
    if (window_drag_ && !ui::follow_window_drag(gpu_->window, *window_drag_)) window_drag_.reset();
  }

  void begin_window_drag(WindowDragKind kind) { window_drag_ = ui_pass_.drag_from_press(kind); }

  // One tick record per new tick of the newest frame, with its rate.
  void keep_tick_ring() {
    if (!latest_) return;
    rings_.tick_rate = latest_->stats.tick_rate;
    if (ring_tick_ && *ring_tick_ == latest_->tick) return;
    ring_tick_ = latest_->tick;
    if (rings_.ticks.size() >= kFrameRingSize) rings_.ticks.pop_front();
    rings_.ticks.push_back(latest_->stats.last);
  }

  // What the editor's title bar asked of the window, after the pass; the
  // resize kinds are the drag kinds in their order.
  static_assert(uint8_t(WindowAction::ResizeSouthWest) == uint8_t(WindowDragKind::SouthWest));
  void apply_window_action(WindowAction a) {
    switch (a) {
      case WindowAction::Move: begin_window_drag(WindowDragKind::Move); return;
      case WindowAction::ToggleMaximize:
        // Out of fullscreen first: its title bar offers Restore.
        if (SDL_GetWindowFlags(gpu_->window) & SDL_WINDOW_FULLSCREEN)
          SDL_SetWindowFullscreen(gpu_->window, 0);
        else if (SDL_GetWindowFlags(gpu_->window) & SDL_WINDOW_MAXIMIZED)
          SDL_RestoreWindow(gpu_->window);
        else
          SDL_MaximizeWindow(gpu_->window);
        return;
      case WindowAction::Minimize: SDL_MinimizeWindow(gpu_->window); return;
      case WindowAction::Close: {
        // The loop meets it as the window's own close request.
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
        return;
      }
      default: begin_window_drag(static_cast<WindowDragKind>(uint8_t(a))); return;
    }
  }

  // The window's frame shows exactly while the editor does not.
  void follow_decorations() {
    const bool wanted = !editing();
    if (wanted == decorations_) return;
    decorations_ = wanted;
    SDL_SetWindowBordered(gpu_->window, wanted ? SDL_TRUE : SDL_FALSE);
  }

  bool window_maximised() const {
    const Uint32 flags = SDL_GetWindowFlags(gpu_->window);
    return flags & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP);
  }

  void apply_window_change(const engine::WindowChange& change) {
    WindowNow now;
    now.fullscreen = SDL_GetWindowFlags(gpu_->window) & SDL_WINDOW_FULLSCREEN;
    const VkExtent2D pixels = window_pixels(gpu_->window);
    now.pixels = {pixels.width, pixels.height};
    int points_w = 0, points_h = 0;
    SDL_GetWindowSize(gpu_->window, &points_w, &points_h);
    now.scale = points_w > 0 ? float(pixels.width) / float(points_w) : 1.0f;
    now.vsync = gpu_->presenter->vsync;
    const WindowPlan plan = window_plan(change, now);
    if (plan.fullscreen)
      SDL_SetWindowFullscreen(gpu_->window, *plan.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    // The window layer takes sizes in points.
    if (plan.pixels)
      SDL_SetWindowSize(gpu_->window, int(std::lround(plan.pixels->first / now.scale)),
                        int(std::lround(plan.pixels->second / now.scale)));
    if (plan.vsync) {
      gpu_->presenter->vsync = *plan.vsync;
      gpu_->presenter->needs_rebuild = true;
    }
  }

  void take_newest_frame() {
    std::unique_ptr<engine::RenderFrame> frame = start_.mailbox->take_latest();
    if (!frame) return;
    if (prev_) start_.mailbox->give_back(std::move(prev_));
    prev_ = std::move(latest_);
    latest_ = std::move(frame);
    mouse_.acknowledge(latest_->last_mouse_sequence);
  }

  void send_status(VkExtent2D window) {
    engine::FrameInfo status;
    status.gpu = gpu_->gpu.summary.name;
    status.vr = vr_status_;
    status.window_width = window.width;
    status.window_height = window.height;
    status.triangles = stats_.last_draw().triangles;
    status.draw_calls = stats_.last_draw().draw_calls;
    status.fps = stats_.summary().fps;
    status.frame_ms = stats_.summary().mean_ms;
    scene_.report_counts(status);
    status.hardware = render::hardware_report();
    status.frame_summary = stats_.summary();
    status.frame_averages = stats_.averages();
    send(engine::app::RenderStats{std::move(status)});
  }

  std::expected<bool, render::AppError> run_frame() {
    const auto t0 = Clock::now();
    if (auto taken = take_sim_messages(); !taken) return std::unexpected(fail_frame(taken.error()));
    if (simulation_gone()) {
      render::wait_for_frames(gpu_->presenter->frame_fences);
      return std::unexpected(render::AppError{render::AppErrorKind::Stopped, std::string(kSimulationStopped)});
    }
    take_newest_frame();
    const auto t1 = Clock::now();
    if (quit_) {
      render::wait_for_frames(gpu_->presenter->frame_fences);
      return false;
    }
    const Clock::duration idle = t1 - frame_end_, agent = t1 - t0;
    frame_end_ = t1;
    loading_.advance(t1, latest_ != nullptr);
    for (const ui::PointerStep& step : ui_pass_.take_pointer_steps_before_button()) {
      add_motion(step.motion);
      place_pointer(step.at);
    }
    send_motion();
    const VkExtent2D window = window_pixels(gpu_->window);
    if (status_beat_.due(t1)) send_status(window);

    // Interpolation.
    const auto t2 = Clock::now();
    if (!latest_) {
      interp_.clear();
      if (!loading_.active) return true;
      LoadingUi ui(ui_pass_, true);
      if (auto done = render::present_ui_frame(*gpu_->presenter, window, ui, *gpu_->ui, loading_.time); !done)
        return std::unexpected(fail_frame(done.error()));
      return true;
    }
    const float alpha = interpolation_alpha(t1, prev_.get(), *latest_);
    interpolation_.run(prev_.get(), *latest_, alpha, interp_, &global_pool());
    engine::Camera camera = prev_ ? blend_camera(prev_->camera, latest_->camera, alpha) : latest_->camera;

    const UiSize ui_size = steer_pointer(camera, window);
    const float points_w = ui_size.width, points_h = ui_size.height, pixels_per_point = ui_size.pixels_per_point;
    const float interp_ms = ms(Clock::now() - t2);

    const std::optional<engine::VrInput::Headset> head = step_headset(camera);

    // View, projection, culling and the scene's preparation; the editor's
    // Workshop and Docs show no world, so nothing is prepared for them
    // unless a headset or a picture wants it (or the pass below goes to the
    // Scene view).
    const auto t3 = Clock::now();
    const float seconds = Seconds(t1 - start_time_).count();
    const bool world_wanted = !editing() || editor_->scene_view() || headset_ || shot_path_.has_value() ||
                              !screenshot_requests_.empty();
    if (world_wanted) {
      if (auto prepared = prepare_world(camera, head, window, seconds); !prepared)
        return std::unexpected(fail_frame(prepared.error()));
    } else {
      scene_.drop_frame();
    }
    float prepare_ms = ms(Clock::now() - t3);

    // The editor's services, shown or not.
    const auto t4 = Clock::now();
    EditorFrame editor_frame = editor_services(points_w, points_h, camera);

    // Screenshots and the UI pass.
    FrameShots shots;
    shots.fired = shot_path_ && shot_due(t1, true, shot_delay_);
    std::tie(shots.window, shots.game) = take_shot_requests(shots.fired);
    UiRootInputs ui_in = ui_root_inputs(window, !shots.window.empty());
    if (editor_) {
      ui_in.reduced_motion = editor_->reduced_motion();
      ui_in.seam_pills = editor_->seam_pills();
      if (editing() && !window_maximised()) ui_in.resize_zones = editor_frame.window;
    }
    UiRootOutputs ui_out;
    // In the Scene view the keys fly the camera and reach the game.
    ui_pass_.set_keyboard_navigation(!(editing() && editor_->scene_view()));
    // With no editor shown, the keys are the game's; in the editor, while
    // the held right button turns the camera, they fly it. Then a key's
    // release goes with its press, as the world takes it, rather than a
    // frame later for the panels: a quick tap moves the camera by the tap,
    // not by a whole slow frame.
    // The keys after the right button's release are the panels' again.
    const bool flying = editing() && look_held_ && editor_ && editor_->scene_view();
    ui_pass_.set_keys_to_world((!editing() || flying) && !ui_state_.chat_input.open, flying);
    // F2 shows or hides the editor, which changes who the keys after it
    // in the frame are for; a player's F2 is the game's own key.
    ui_pass_.set_handover_key(editor_ && !start_.window.player ? kPlayKey : -1);
    ui_clicks_.learn(latest_->game_ui, latest_->last_ui_sequence);
    ui_pass_.set_presses_held(ui_clicks_.presses_wait(latest_->game_ui, latest_->last_ui_sequence),
                              ui_clicks_.presses_on_screens_wait(latest_->game_ui, latest_->last_ui_sequence));
    // And for what the editor's panels and dialogs are about to show.
    const AwaitedPresses awaited = editing() ? editor_->presses_awaited() : AwaitedPresses{};
    std::vector<ui::ClickArea> held_panels;
    for (const ui::Rect& r : awaited.over) held_panels.push_back({r.min.x, r.min.y, r.max.x, r.max.y});
    ui_pass_.set_presses_held_for_panels(awaited.everywhere, std::move(held_panels));
    ui_in.counted_buttons = &ui_clicks_.counted();
    render::UiOutput& output = ui_pass_.run([&](const PassInput& input) {
      handle_pass_keys(input);
      if (editor_) {
        editor_frame.popup_was_open = input.popup_was_open;
        editor_frame.input_age = input.input_age;
        editor_frame.primary_press_age = input.primary_press_age;
        editor_frame.pointer_path = ui::pointer_path(input.events);
        editor_->draw(editor_frame);
        // The game's screens show where the world does, and not over the
        // editor's other views.
        ui_in.game_view = editor_->world_area();
        ui_in.overlay.keep_clear = editor_->world_corner_taken();
        // The game's screens and the frame-rate display show where the
        // world does, and not over the editor's other views.
        if (editing() && !editor_->scene_view()) {
          ui_in.game_ui = engine::empty_game_ui_view();
          ui_in.overlay_mode = kNoOverlay;
        }
      }
      ui_out = draw_ui_root(ui_in, ui_state_);
      ui_clicks_.drawn(ui_in.game_ui, latest_->last_ui_sequence);
      handle_pass_buttons(input);
    });
    if (quit_by_key_) {
      quit_by_key_ = false;
      if (may_end()) return false;
    }
    // Once the input that came before it is in and the panels have had a
    // pass to act on it (or a few passes on, should more keep coming).
    if (close_after_input_) {
      close_settled_ = ui_pass_.input_waiting() ? 0 : close_settled_ + 1;
      if (close_settled_ >= 2 || ++close_waited_ >= 6) {
        close_after_input_ = false;
        close_waited_ = close_settled_ = 0;
        if (may_end()) return false;
      }
    }
    after_ui_pass(ui_out, output);
    const float ui_ms = ms(Clock::now() - t4);

    // Under the shown editor the world is drawn only where it shows between
    // the panels, and not at all in its other views. The panels are opaque:
    // the part drawn may reach under them.
    std::optional<VkRect2D> scene_area;
    if (editing()) {
      const std::optional<ui::Rect> world = editor_->world_area();
      scene_area = world ? render::grown_to_even_levels(world_pixels(*world, window, pixels_per_point), window)
                         : VkRect2D{};
    }
    const bool world_shows = !scene_area || (scene_area->extent.width > 0 && scene_area->extent.height > 0);
    if (!world_wanted && (world_shows || !shots.game.empty())) {
      const auto late = Clock::now();
      if (auto prepared = prepare_world(camera, head, window, seconds); !prepared)
        return std::unexpected(fail_frame(prepared.error()));
      prepare_ms += ms(Clock::now() - late);
    }

    render::DrawStats eye_draws;
    auto presented = present_frame(camera, window, scene_area, ui_in, ui_size, output, shots, eye_draws);
    if (!presented) return std::unexpected(std::move(presented.error()));

    // Statistics.
    const auto t5 = Clock::now();
    engine::FrameSample sample;
    sample.frame_ms = ms(idle + (t5 - t0));
    sample.blend = interp_ms;
    sample.scene = prepare_ms;
    sample.ui = ui_ms;
    if (*presented) {
      sample.record = ms((*presented)->record);
      sample.submit = ms((*presented)->submit);
      sample.gpu_wait = ms((*presented)->gpu_wait);
    }
    sample.events = ms(idle);
    sample.receive = ms(agent);
    return record_frame(sample, eye_draws, t5, window);
  }

  // The pictures a frame takes: the window's and the game's alone, asked
  // for by commands, and the one of --shot when it is due.
  struct FrameShots {
    std::vector<ShotRequest> window, game;
    bool fired = false;
  };

  // The cursor held or let go, the UI's size in points, and the pointer
  // told to the game where the world shows; the camera turned ahead of the
  // simulation while the mouse flies it, and after it is let go until the
  // frames drawn between hold the whole look.
  UiSize steer_pointer(engine::Camera& camera, VkExtent2D window) {
    const bool free = frame_frees_cursor();
    // The shown editor keeps the mouse free unless the view turns, or the
    // game playing in it was given the mouse by a click.
    const bool game_in_editor = editing() && editor_->game_plays();
    if (!game_in_editor) mouse_in_game_ = false;
    const bool editor_hold = editing() && !(game_in_editor && mouse_in_game_);
    set_cursor_captured(window_focused() &&
                        ((!free && look_held_) || (latest_->camera.mouse_lock && !free && !editor_hold)));
    // The UI's points: the window's over the UI's zoom.
    int window_w = 0, window_h = 0;
    SDL_GetWindowSize(gpu_->window, &window_w, &window_h);
    UiSize size;
    size.width = ui::zoomed_points(window_w, ui_pass_.zoom());
    size.height = ui::zoomed_points(window_h, ui_pass_.zoom());
    size.pixels_per_point = float(window.width) * ui_pass_.zoom() / float(std::max(window_w, 1));
    tell_pointer();
    const uint64_t blended_from = (prev_ ? *prev_ : *latest_).last_mouse_sequence;
    if (mouse_.look_ahead(cursor_captured_, blended_from) && latest_->camera.fly)
      predict_look(camera, latest_->camera, mouse_.unacknowledged());
    return size;
  }

  // The headset's eyes, then the window: the prepared scene where it shows
  // under the UI pass's `output`, and the frame's pictures. The frame's
  // times, or none when no frame was presented.
  std::expected<std::optional<render::FrameTimes>, render::AppError> present_frame(
      const engine::Camera& camera, VkExtent2D window, std::optional<VkRect2D> scene_area,
      const UiRootInputs& ui_in, UiSize ui_size, render::UiOutput& output, FrameShots& shots,
      render::DrawStats& eye_draws) {
    // The headset's eyes, drawn from the prepared scene before the window;
    // while its session runs the window shows the first eye.
    render::FramePasses* passes = scene_.passes();
    if (headset_) {
      auto eyes = headset_->draw_eyes(scene_);
      if (!eyes && eyes.error().kind != render::AppErrorKind::Vr) return std::unexpected(std::move(eyes.error()));
      if (!eyes)
        stop_headset(eyes.error().text);
      else if (*eyes)
        eye_draws = **eyes;
      if (headset_ && headset_->running() && headset_->mirror()) passes = headset_->mirror();
    }

    // Presentation.
    render::CaptureSlot window_slot = render::capture::NotDrawn{}, game_slot = render::capture::NotDrawn{};
    render::PresentInputs in;
    in.passes = passes;
    in.scene_area = scene_area;
    // The mirror draws no scene; the first eye drew the shadow layers.
    in.skip_shadows = passes != scene_.passes();
    in.ui = render::UiLayer{&*gpu_->ui, &output, nullptr};
    in.capture_window = !shots.window.empty();
    in.window_capture = &window_slot;
    // Under the splash's opaque black the world is not drawn (a game-only
    // picture draws the scene this frame, shadows and all).
    in.ui_covers_window = ui_in.splash_time && splash_hides_world(*ui_in.splash_time) && shots.game.empty();
    render::UiOutput* game_ui = nullptr;
    if (!shots.game.empty()) {
      auto game = game_only_view(ui_in.game_ui, passes, window, ui_size, game_slot, game_ui);
      if (!game) return std::unexpected(std::move(game.error()));
      in.game_view = std::move(*game);
    }
    auto presented = present_world_frame(*gpu_->presenter, window, in, output, game_ui);
    if (!presented) return std::unexpected(fail_frame(presented.error()));
    const std::optional<render::FrameTimes> times = *presented;
    if (times) {
      shown_camera_ = camera;
      // The next frame fills the other list.
      std::swap(shown_instances_, interp_);
    }
    if (times && !engine::first_world_frame_seconds()) {
      if (Result<double> age = seconds_since_process_start()) engine::note_first_world_frame(float(*age));
    }
    if (times && !loading_.active && !engine::splash_end_seconds()) {
      if (Result<double> age = seconds_since_process_start()) engine::note_splash_end(float(*age));
    }
    if (!shots.window.empty() || !shots.game.empty())
      finish_shots(shots.window, shots.game, window_slot, game_slot, in.game_view);
    if (shots.fired) quit_ = true;
    return times;
  }

  // The editor's services, shown or not, with what the frame knows.
  EditorFrame editor_services(float points_w, float points_h, const engine::Camera& camera) {
    EditorFrame editor_frame;
    editor_frame.window = ui::Rect{{0, 0}, {points_w, points_h}};
    editor_frame.camera = camera;
    editor_frame.dropped_files = std::exchange(dropped_files_, {});
    keep_tick_ring();
    editor_frame.rings = &rings_;
    editor_frame.maximized = window_maximised();
    if (editor_) {
      editor_->frame_services(editor_frame);
      // A debugger stop may have brought the editor up.
      editor_shown_ = editor_shown_ || editor_->editing();
    }
    follow_decorations();
    return editor_frame;
  }

  // What the UI pass asked for: a window drag, the editor's actions and
  // window actions, the game UI's textures, the cursor, vsync and messages.
  void after_ui_pass(const UiRootOutputs& ui_out, render::UiOutput& output) {
    if (ui_out.window_drag) begin_window_drag(*ui_out.window_drag);
    if (editor_) {
      editor_->run_actions();
      for (WindowAction a : editor_->take_window_actions()) apply_window_action(a);
    }
    ui_state_.game_ui_textures.take_uploads(output.textures);
    if (!cursor_captured_) window_output_.apply(gpu_->window, {.cursor = ui::ui_cursor_request()});
    if (ui_out.toggles.vsync && *ui_out.toggles.vsync != gpu_->presenter->vsync) {
      gpu_->presenter->vsync = *ui_out.toggles.vsync;
      gpu_->presenter->needs_rebuild = true;
    }
    std::vector<AppMessage> messages = ui_root_messages(ui_out);
    ui_clicks_.number(messages);
    for (AppMessage& message : messages) send(std::move(message));
  }

  // The headset's state step, every frame while there is one; its head,
  // when it gave a frame, is the view the scene is prepared for.
  std::optional<engine::VrInput::Headset> step_headset(const engine::Camera& camera) {
    std::optional<engine::VrInput::Headset> head;
    if (!headset_) return head;
    Result<engine::VrInput> polled = headset_->poll(camera.position, camera.yaw);
    if (polled) {
      head = polled->headset;
      send(engine::app::Vr{std::move(*polled)});
      if (headset_->ended()) {
        headset_.reset();
        vr_status_ = "No headset";
      }
    } else {
      stop_headset(polled.error().message);
      send(engine::app::Vr{});
    }
    return head;
  }

  // The frame's pictures, those of the whole window and those of the game
  // alone; the --shot picture joins them when it is due.
  std::pair<std::vector<ShotRequest>, std::vector<ShotRequest>> take_shot_requests(bool shot_fired) {
    if (shot_fired) {
      screenshot_requests_.push_back(ShotRequest{std::nullopt, *shot_path_, false});
      shot_path_.reset();
    }
    std::vector<ShotRequest> window_shots, game_shots;
    // With --edit every picture of the --shot frame shows the editor.
    const bool all_with_editor = shot_fired && start_.window.editor && editor_;
    for (ShotRequest& r : screenshot_requests_)
      (r.editor || all_with_editor ? window_shots : game_shots).push_back(std::move(r));
    screenshot_requests_.clear();
    return {std::move(window_shots), std::move(game_shots)};
  }

  // The game's own screens alone, in the second context's dark look, for a
  // picture of the game without the editor.
  std::expected<render::GameView, render::AppError> game_only_view(
      const std::shared_ptr<const engine::GameUiView>& game_ui_view, render::FramePasses* passes, VkExtent2D window,
      UiSize size, render::CaptureSlot& game_slot, render::UiOutput*& game_ui) {
    if (!capture_ui_) {
      auto made = render::UiRenderer::create(gpu_->gpu, gpu_->presenter->format.format);
      if (!made) return std::unexpected(fail_frame(made.error()));
      capture_ui_.emplace(std::move(*made));
      game_only_ui_.emplace();
    }
    UiRootInputs game_in;
    game_in.game_ui = game_ui_view;
    game_in.game_only = true;
    game_ui =
        &game_only_ui_->run(size.width, size.height, size.pixels_per_point,
                            [&] { draw_ui_root(game_in, game_only_state_); });
    game_only_state_.game_ui_textures.take_uploads(game_ui->textures);
    render::GameView game;
    game.passes = passes;
    game.ui = render::UiLayer{&*capture_ui_, game_ui, nullptr};
    auto target = render::ensure_game_view_target(game_view_, gpu_->gpu, window, gpu_->presenter->format.format);
    if (target)
      game.target = *target;
    else
      game.target = std::unexpected(render::app_error_text(target.error()));
    game.capture = &game_slot;
    return game;
  }

  void finish_shots(std::vector<ShotRequest>& window_shots, std::vector<ShotRequest>& game_shots,
                    render::CaptureSlot& window_slot, render::CaptureSlot& game_slot,
                    const std::optional<render::GameView>& game_view) {
    render::wait_for_frames(gpu_->presenter->frame_fences);
    const Result<render::ScreenshotImage> window_picture = render::finish_screenshot(window_slot);
    for (ShotRequest& r : window_shots) finish_shot(std::move(r), window_picture);
    Result<render::ScreenshotImage> game_picture = render::finish_screenshot(game_slot);
    if (!game_picture && game_view && !game_view->target) game_picture = fail(game_view->target.error());
    for (ShotRequest& r : game_shots) finish_shot(std::move(r), game_picture);
  }

  // The frame's sample and draws join the statistics and the rings; false
  // when a benchmark run has its last frame.
  bool record_frame(const engine::FrameSample& sample, const render::DrawStats& eye_draws, Clock::time_point t5,
                    VkExtent2D window) {
    engine::DrawStats draw;
    draw.instances = static_cast<uint32_t>(draw_list_.slots.size()) + eye_draws.instances;
    draw.draw_calls = static_cast<uint32_t>(draw_list_.batches.size()) + eye_draws.draw_calls;
    draw.triangles = scene_.triangles() + eye_draws.triangles;
    stats_.record(sample, draw);
    if (rings_.frames.size() >= kFrameRingSize) rings_.frames.pop_front();
    rings_.frames.push_back(sample);
    rings_.summary = stats_.summary();
    frame_end_ = t5;
    if (bench_ && bench_->frame(Seconds(t5 - start_time_).count(), sample, draw)) {
      write_bench_report(bench_->record(), bench_facts(window));
      render::wait_for_frames(gpu_->presenter->frame_fences);
      return false;
    }
    return true;
  }

  // The frame's view (the head's when a headset gave one), its culling and
  // the scene's preparation.
  render::RenderStatus prepare_world(const engine::Camera& camera, const std::optional<engine::VrInput::Headset>& head,
                                     VkExtent2D window, float seconds) {
    const bool vr_running = headset_ && headset_->running();
    ViewMatrices view;
    view.view = head ? head_view(head->position, head->rotation) : flat_view(camera.position, camera.yaw, camera.pitch);
    view.proj = vr_running ? headset_projection(camera.near_distance)
                           : reversed_projection(camera.fov, window_aspect(window.width, window.height),
                                                 camera.near_distance);
    view.position = camera.position;
    view.eyes = vr_running;
    const engine::Environment& lighting = latest_->environment;
    render::CullView cull_view;
    // The eyes see more than any one view: while the session runs nothing is culled by view.
    if (!vr_running) cull_view.frustum = frustum_planes(view.view, view.proj);
    cull_view.camera = camera.position;
    cull_view.mesh_radii = scene_.mesh_radii();
    cull_view.shadow_distance = lighting.shadow_distance;
    cull_view.light_shadows = lighting.light_shadows;
    cull_view.gi = lighting.gi;
    cull_view.sun_shadows = lighting.shadows;
    overlays_.clear();
    const render::InstanceView instances{interp_, render::frame_instances(*latest_).lights};
    // The editor's shading while it shows; the game's own look otherwise.
    const std::optional<render::ShadingMode> editing_shading =
        editing() ? std::optional(editor_->shading()) : std::nullopt;
    if (std::optional<bool> lines =
            draw_.build(instances, *latest_, cull_view, editing_shading, draw_list_, overlays_, &global_pool()))
      send(engine::app::PhysicsDebug{*lines});
    return scene_.prepare_scene(draw_list_, overlays_, lighting, view, seconds,
                                editing_shading.value_or(render::ShadingMode::Lit));
  }

  DisplayFacts display_facts(VkExtent2D window) const {
    DisplayFacts facts;
    facts.gpu = gpu_->gpu.summary.name;
    facts.present_mode = present_mode_name(int(gpu_->presenter->present_mode));
    facts.vr_status = vr_status_;
    facts.width = window.width;
    facts.height = window.height;
    facts.entities = latest_ ? latest_->entity_ids.size() : 0;
    facts.msaa = scene_.samples();
    facts.smaa = scene_.smaa();
    return facts;
  }

  // The splash shows over the world until it ends, but not in a picture
  // of the window taken this frame.
  UiRootInputs ui_root_inputs(VkExtent2D window, bool window_picture_due) {
    UiRootInputs in;
    in.overlay.numbers = overlay_numbers(stats_, frame_times_);
    in.overlay.display = display_facts(window);
    in.overlay.sim = latest_->stats;
    in.overlay.vsync_on = gpu_->presenter->vsync;
    in.overlay.shadows_on = latest_->environment.shadows;
    in.overlay_mode = overlay_mode_;
    take_purchase_and_chat(*latest_->game_ui, in);
    in.game_ui = latest_->game_ui;
    if (loading_.active && !window_picture_due) in.splash_time = loading_.time;
    return in;
  }

  BenchFacts bench_facts(VkExtent2D window) const {
    const DisplayFacts display = display_facts(window);
    BenchFacts facts;
    facts.title = start_.window.title;
    facts.gpu_name = display.gpu;
    facts.gpu_info = render::gpu_info();
    const ThreadBudget& budget = thread_budget();
    WorkerPool* background = background_pool();
    facts.threads = BenchThreads{uint32_t(budget.processors), uint32_t(budget.main),
                                 background ? uint32_t(background->threads()) : 0u, uint32_t(budget.gi),
                                 uint32_t(existing_render_pool_threads())};
    facts.width = display.width;
    facts.height = display.height;
    facts.msaa = display.msaa;
    facts.smaa = display.smaa;
    facts.present_mode = display.present_mode;
    facts.entities = display.entities;
    std::vector<float> times;
    for (const FrameSampleNumbers& s : bench_->record().samples) times.push_back(s.frame);
    const engine::FrameSummary summary = engine::summarize_ms(times);
    facts.summary = {summary.count, summary.fps, summary.mean_ms, summary.p50_ms, summary.p99_ms, summary.max_ms};
    if (latest_) facts.sim = latest_->stats;
    return facts;
  }

  // A headset that failed goes; the window runs on.
  void stop_headset(std::string_view text) {
    headset_->stop(vr_status_, text);
    headset_.reset();
  }

  render::AppError fail_frame(render::RenderError error) {
    render::AppError app = render::AppError::from(std::move(error));
    return app;
  }

  AppStart start_;
  std::unique_ptr<WindowGpu> gpu_;
  ImguiPass ui_pass_;
  SceneLink scene_;
  engine::Gamepads pads_;
  std::optional<render::UiRenderer> capture_ui_;
  std::optional<OffscreenUiPass> game_only_ui_;
  UiRootState game_only_state_;
  render::GameViewTarget game_view_;

  std::unique_ptr<EditorLink> editor_;
  std::optional<WindowDrag> window_drag_;
  bool decorations_ = true;
  bool mouse_in_game_ = false;

  std::unique_ptr<engine::RenderFrame> prev_, latest_;
  Interpolation interpolation_;
  std::vector<render::FrameInstance> interp_;
  DrawListBuilder draw_;
  WindowOutput window_output_;
  render::DrawList draw_list_;
  render::FrameOverlays overlays_;  // what the window draws over the scene
  engine::FrameStats stats_;
  FrameRings rings_;
  std::optional<uint64_t> ring_tick_;

  Clock::time_point start_time_, frame_end_;
  LoadingClock loading_;
  MouseBatches mouse_;
  GameUiClicks ui_clicks_;
  engine::Vec2 mouse_motion_;
  double motion_made_ = 0;  // when the motion gathered in `mouse_motion_` was made
  PointerTeller pointer_;
  // Where the input sent to the game left the pointer (place_pointer);
  // unset until an event said.
  std::optional<std::optional<engine::Vec2>> input_pointer_;
  StatusBeat status_beat_;
  std::vector<ShotRequest> screenshot_requests_;
  // Files dropped on the window, for the editor's next frame.
  std::vector<std::string> dropped_files_;
  std::optional<std::string> shot_path_;
  UiRootState ui_state_;
  std::vector<float> frame_times_;
  std::optional<BenchClock> bench_;
  ShotDelay shot_delay_;
  uint8_t overlay_mode_ = 0;
  bool cursor_captured_ = false;
  bool look_held_ = false;
  // The keys held whose press was the window's own, not sent to the game:
  // their release is not sent either.
  std::bitset<256> own_keys_held_;
  // Events taken out of the window layer's queue during a pass for the next
  // one: a close, and what came after it.
  std::deque<SDL_Event> taken_events_;
  bool quit_ = false;
  bool quit_by_key_ = false;
  // A close asked for while the UI still had input queued.
  bool close_after_input_ = false;
  int close_waited_ = 0, close_settled_ = 0;
  bool editor_shown_ = false;  // F2 showed the editor in this run
  // The camera and the instances of the last picture shown: clicks are made on it.
  std::optional<engine::Camera> shown_camera_;
  std::vector<render::FrameInstance> shown_instances_;
  double pass_start_ = 0;
  // The gaps between the reads of the window's events, by which the key
  // and button changes sent to the game are held back.
  InputWait input_wait_;
  // What the game is to hear of the pass's keys and wheel, by the index of
  // its event in the pass: sent with the buttons, in the order made.
  std::vector<std::pair<std::size_t, AppMessage>> pass_sends_;
  // The focus losses the game is yet to hear of, with the input they came in.
  int focus_losses_unsent_ = 0;
  std::unique_ptr<Headset> headset_;  // let go of first
  std::string vr_status_;
};

}  // namespace

Status open_event_loop() {
  std::lock_guard guard(sdl_init_mutex());
  // The window's close comes as its own event, which the editor may answer
  // by asking first; a quit event is then only a signal's (or our own
  // Close's), which ends the run at once.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail(SDL_GetError());
  // Without a display the window layer falls back to drivers that show
  // nothing (and carry no Vulkan surface): that is no display either.
  const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if (shows_nothing(driver)) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return fail("no display for the " + driver + " video driver");
  }
  if (driver == "x11") watch_x_errors();
  return {};
}

std::expected<void, render::AppError> run_app(AppStart start) {
  StartAhead ahead = start.ahead ? std::move(*start.ahead) : start_ahead();
  start.ahead.reset();
  std::future<UiContextStart>& ui_ready = ahead.ui;
  auto gpu = start_window(start.window);
  ahead.drivers.reset();
  const auto report = [](render::AppError error) {
    err_line("Halvern Engine: " + render::app_error_text(error));
    return std::unexpected(std::move(error));
  };
  if (!gpu) {
    // Let go of the context here, on the thread that uses the UI.
    ui_ready.get();
    return report(std::move(gpu.error()));
  }
  // The scene renderer needs only the device and the swapchain's format: a
  // thread of its own makes it (its compiles still run on the pool) while
  // the UI renderer, the UI and the first frame are made here. It
  // touches no queue, and the memory and descriptor allocators take their
  // locks.
  std::future<SceneMade> scene_ready =
      std::async(std::launch::async, [gpu = (*gpu)->gpu, format = (*gpu)->presenter->format.format,
                                      settings = scene_settings(render::gpu_info().value_or(render::GpuInfo{})),
                                      smaa = start.window.smaa] { return make_scene_renderer(gpu, format, settings, smaa); });
  auto ui = render::UiRenderer::create((*gpu)->gpu, (*gpu)->presenter->format.format);
  if (!ui) {
    ui_ready.get();
    SceneMade scene = scene_ready.get();
    return report(render::AppError::from(scene ? ui.error() : scene.error()));
  }
  (*gpu)->ui.emplace(std::move(*ui));
  const std::function<bool()> start_after_pass = std::move(start.after_pass);
  // The session starts once the device and the swapchain's format are
  // there; the scene renderer is still being made beside it.
  std::unique_ptr<Headset> headset = Headset::start(**gpu, (*gpu)->vr_status);
  App app(std::move(start), std::move(*gpu), ui_ready.get(), std::move(headset));
  if (auto first = app.first_frame(std::move(scene_ready)); !first)
    return report(render::AppError::from(first.error()));
  while (true) {
    auto more = app.pass();
    if (!more) {
      if (more.error().kind != render::AppErrorKind::Stopped) app.leaving();
      return report(std::move(more.error()));
    }
    if (!*more) return {};
    if (start_after_pass && !start_after_pass()) {
      app.leaving();
      return {};
    }
  }
}

void show_error_dialog(const std::string& title, const std::string& text) {
  // Without a display there is nobody to show it to, and SDL would fall back
  // to starting an outside dialog program that only prints its own failure;
  // the message is on standard error already. With video up, SDL shows the
  // box through the display's own driver.
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) return;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text.c_str(), nullptr);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace hv::shell

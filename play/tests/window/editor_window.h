#pragma once
// The engine program's window in this process, with its real simulation
// thread, driven as a person drives it: pointer and keys go through the X
// server (XTest) between passes of the window's loop, and a script of steps
// checks what the editor and the game answer. Under Xvfb with lavapipe; a
// machine without a display or Vulkan device skips (fails under CI).

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "asset/load/png_rgba.h"
#include "json/text/writer.h"
#include "editor/host/editor_host.h"
#include "editor/state/editor_state.h"
#include "platform/fs/files.h"
#include "platform/tests/scoped_env.h"
#include "play/entry/window_run.h"
#include "play/entry/windowless_run.h"
#include "play/templates/new_game.h"

#include "shell/tests/test_games.h"
#include "shell/tests/x_input.h"

#include <SDL2/SDL.h>
#include <imgui_internal.h>

namespace hv::play::testing {

namespace fs = std::filesystem;
using Rgba = std::array<int, 4>;

using shell::testing::XInput;

// One step of a script: called once a pass until it answers true.
using Step = std::function<bool()>;

// Steps that do something once, wait for a while, or wait for a fact.
inline Step once(std::function<void()> fn) {
  return [fn = std::move(fn)] {
    fn();
    return true;
  };
}
inline Step passes(int n) {
  auto left = std::make_shared<int>(n);
  return [left] { return --*left <= 0; };
}
inline Step wait_for(std::function<bool()> done) { return done; }
inline void append(std::vector<Step>& to, std::vector<Step> more) {
  for (Step& s : more) to.push_back(std::move(s));
}

class EditorWindow {
 public:
  // A fresh 3d starter, with the user's folders inside the test's own.
  void make_game(const fs::path& root) {
    root_ = root;
    fs::remove_all(root);
    env_.set("XDG_CONFIG_HOME", (root / "config").string());
    env_.set("XDG_DATA_HOME", (root / "data").string());
    env_.set("HALVERN_MUTE", "1");
    game_ = root / "game";
    ASSERT_TRUE(create_new_game(game_, "Window Game", "3d"));
    ASSERT_TRUE(shell::testing::without_gi_bloom_or_shadows(game_));
  }
  const fs::path& game() const { return game_; }
  // Runs another project folder next, with the same user folders.
  void set_game(const fs::path& folder) { game_ = folder; }
  // Called at every pass before the script's step: for peers the test
  // keeps beside the window, such as another collaboration client.
  void every_pass(std::function<void()> fn) { every_pass_ = std::move(fn); }
  const fs::path& root() const { return root_; }
  // The end of a test: its pictures are copied to HV_KEEP_PICTURES when
  // that is set, for a person to look at, and its folders removed.
  void keep_pictures_and_remove() {
    if (const char* keep = std::getenv("HV_KEEP_PICTURES"); keep && fs::exists(game_ / "shots"))
      fs::copy(game_ / "shots", keep, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    fs::remove_all(root_);
  }
  // How long one step may wait before the run fails: longer for a step that
  // waits on another program, such as a language server on a busy machine.
  void set_step_limit(std::chrono::seconds limit) { step_limit_ = limit; }

  // Runs the game in this process with `flags` through the script; the run's
  // exit status. A step that does not finish within the step limit (60 s
  // unless set) fails and ends it.
  int run(std::vector<std::string> flags, std::vector<Step> script) {
    script_ = std::move(script);
    next_ = 0;
    replies_.clear();
    host_ = nullptr;
    window_ = nullptr;
    WindowHooks hooks;
    hooks.editor = [this](editor::EditorHostStart start) -> shell::EditorMaker {
      return [this, start](const shell::EditorLinkStart& link) -> std::unique_ptr<shell::EditorLink> {
        auto host = std::make_unique<editor::EditorHost>(link, start);
        host_ = host.get();
        return host;
      };
    };
    hooks.after_pass = [this] { return after_pass(); };
    std::vector<std::string> args = std::move(flags);
    // No test of the editor's windows reads the edges SMAA smooths, and its
    // passes are about a sixth of a frame on the CPU device.
    args.insert(args.begin(), {"--no-splash", "--no-smaa"});
    const int status = run_project(game_, Args(args), false, windowless_game(), hooks);
    // A run that ended on a key's press (Escape) leaves it pressed.
    x_.release_held();
    return status;
  }

  editor::EditorHost& host() { return *host_; }
  editor::EditorState& state() { return host_->state(); }
  SDL_Window* window() const { return window_; }
  XInput& x() { return x_; }

  // Keys pressed together and let go at once in the reverse order, as a
  // quick hand does; then a few passes for the window to take them.
  std::vector<Step> chord(std::vector<std::string> keys) {
    return {once([this, keys] { x_.tap_chord(keys); }), passes(3)};
  }

  // The pointer to a point of the window, in points.
  void move_to(float px, float py) { x_.move(int(std::lround(px)), int(std::lround(py))); }

  // Where a world point shows in the window, through the editor's camera;
  // none behind it.
  std::optional<std::pair<float, float>> project(const editor::Vec3f& p) {
    if (!state().view_camera) return std::nullopt;
    const engine::Camera& c = *state().view_camera;
    const editor::CameraBasis b = editor::camera_basis(c.yaw, c.pitch);
    const editor::Vec3f d{p[0] - c.position.x, p[1] - c.position.y, p[2] - c.position.z};
    auto dot = [&](const editor::Vec3f& v) { return d[0] * v[0] + d[1] * v[1] + d[2] * v[2]; };
    const float z = dot(b.forward);
    if (z <= c.near_distance) return std::nullopt;
    const editor::ScreenRect& w = state().window_rect;
    const float t = std::tan(c.fov / 2), aspect = w.width() / w.height();
    const float X = dot(b.right) / z, Y = dot(b.up) / z;
    return std::pair{w.x0 + (X / (t * aspect) + 1) * w.width() / 2, w.y0 + (1 - Y / t) * w.height() / 2};
  }

  std::optional<uint64_t> id_named(std::string_view name) {
    for (const editor::EntitySummary& e : state().outliner_entities)
      if (e.name == name) return e.id;
    return std::nullopt;
  }

  // Asks the game for a picture of the window as it is shown, at a path in
  // the project.
  void picture(const std::string& path) {
    json::Value args = json::Value::object();
    args.set("path", path);
    args.set("editor", true);
    auto [request, reply] = engine::CommandRequest::make("screenshot", std::move(args));
    state().to_sim->send(engine::app::Command{std::move(request)});
    picture_reply_ = std::move(reply);
  }
  bool picture_done() {
    std::optional<json::Value> answer;
    return picture_reply_.poll(answer) == engine::OneShotReceiver<json::Value>::State::Ready;
  }

  bool failed() const { return failed_; }
  // The editor's window, once its first pass ran.
  SDL_Window* sdl_window() const { return window_; }

  // Gestures as steps: text typed a character at a time, a left click at a
  // point asked for when it comes.
  std::vector<Step> type(std::string_view text) {
    std::vector<Step> out;
    for (char c : text) {
      const std::string name = c == ' ' ? "space" : c == '-' || c == '_' ? "minus" : std::string(1, c);
      out.push_back(once([this, name, shift = c == '_'] {
        if (shift) x_.key("Shift_L", true);
        x_.tap(name);
        if (shift) x_.key("Shift_L", false);
      }));
      out.push_back(passes(2));
    }
    return out;
  }
  // A press at `from`, the pointer carried to `to` in `moves` moves a pass
  // or two apart, and the release there: a drag as a hand makes it. With
  // `at_once`, the whole gesture is sent in one go, as a flick or xdotool
  // sends it.
  std::vector<Step> drag(std::function<std::pair<float, float>()> from, std::function<std::pair<float, float>()> to,
                         int moves = 4, bool at_once = false) {
    auto a = std::make_shared<std::pair<float, float>>(), b = std::make_shared<std::pair<float, float>>();
    const auto step = [this, a, b, moves](int i) {
      const float t = float(i) / float(moves);
      move_to(a->first + (b->first - a->first) * t, a->second + (b->second - a->second) * t);
    };
    std::vector<Step> out{once([this, from, to, a, b, step, moves, at_once] {
                            *a = from();
                            *b = to();
                            move_to(a->first, a->second);
                            x_.button(true);
                            if (!at_once) return;
                            for (int i = 1; i <= moves; ++i) step(i);
                            x_.button(false);
                          }),
                          passes(2)};
    if (at_once) return out;
    for (int i = 1; i <= moves; ++i) {
      out.push_back(once([step, i] { step(i); }));
      out.push_back(passes(2));
    }
    out.push_back(once([this] { x_.button(false); }));
    out.push_back(passes(3));
    return out;
  }
  // Two quick clicks where the pointer was just moved.
  std::vector<Step> double_click_at(std::function<std::pair<float, float>()> where) {
    return {once([this, where] {
              const auto [x, y] = where();
              move_to(x, y);
              x_.double_tap_button(1);
            }),
            passes(4)};
  }
  // An engine command as another thread sends it (the agent channel, a
  // script of the test); the answer lands in `reply`.
  void command(const std::string& name, json::Value args, std::shared_ptr<std::optional<json::Value>> reply = nullptr) {
    auto [request, r] = engine::CommandRequest::make(name, std::move(args));
    state().to_sim->send(engine::app::Command{std::move(request)});
    replies_.push_back({std::move(r), std::move(reply)});
  }
  // Answers of those commands are gathered at every pass.
  void gather_replies() {
    for (auto it = replies_.begin(); it != replies_.end();) {
      std::optional<json::Value> answer;
      if (it->first.poll(answer) != engine::OneShotReceiver<json::Value>::State::Ready) {
        ++it;
        continue;
      }
      if (it->second) *it->second = std::move(answer);
      it = replies_.erase(it);
    }
  }

  // A quick click (6 ms) where the pointer was just moved, with keys held
  // around it, as a hand does it; then a few passes for the window to take it.
  std::vector<Step> click_at(std::function<std::pair<float, float>()> where, std::vector<std::string> held = {}) {
    return {once([this, where, held] {
              const auto [x, y] = where();
              move_to(x, y);
              for (const std::string& k : held) x_.key(k, true);
              x_.tap_button(1);
              for (auto k = held.rbegin(); k != held.rend(); ++k) x_.key(*k, false);
            }),
            passes(3)};
  }

 private:
  bool after_pass() {
    if (!window_) {
      for (uint32_t id = 1; id < 1024; ++id)
        if (SDL_Window* w = SDL_GetWindowFromID(id)) window_ = w;
      if (!window_ || !host_) return fail("the window or its editor was not made");
      // The shown window gets the keyboard and the pointer.
      if (!x_.focus_window_of(::getpid())) return fail(x_.error());
      step_began_ = std::chrono::steady_clock::now();
    }
    if (next_ >= script_.size()) return false;
    gather_replies();
    if (every_pass_) every_pass_();
    if (script_[next_]()) {
      ++next_;
      step_began_ = std::chrono::steady_clock::now();
      return next_ < script_.size();
    }
    if (std::chrono::steady_clock::now() - step_began_ > step_limit_)
      return fail("step " + std::to_string(next_) + " did not finish within " + std::to_string(step_limit_.count()) + " s");
    return true;
  }
  bool fail(const std::string& why) {
    ADD_FAILURE() << why;
    failed_ = true;
    return false;
  }

  fs::path root_, game_;
  ScopedEnv env_;
  XInput x_;
  std::vector<Step> script_;
  std::function<void()> every_pass_;
  size_t next_ = 0;
  std::chrono::seconds step_limit_{60};
  std::chrono::steady_clock::time_point step_began_;
  editor::EditorHost* host_ = nullptr;
  SDL_Window* window_ = nullptr;
  engine::OneShotReceiver<json::Value> picture_reply_;
  std::vector<std::pair<engine::OneShotReceiver<json::Value>, std::shared_ptr<std::optional<json::Value>>>> replies_;
  bool failed_ = false;
};

// The centre of row `index` of `rows` equal rows in the popup open on top.
inline std::pair<float, float> popup_row(int index, int rows) {
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  EXPECT_FALSE(g.OpenPopupStack.empty());
  if (g.OpenPopupStack.empty() || !g.OpenPopupStack.back().Window) return {0, 0};
  const ImGuiWindow* popup = g.OpenPopupStack.back().Window;
  const float pad = g.Style.WindowPadding.y, row = (popup->Size.y - 2 * pad) / float(rows);
  return {popup->Pos.x + popup->Size.x / 2, popup->Pos.y + pad + row * (float(index) + 0.5f)};
}

// A colour as a pixel of a picture read back from the window, which is opaque.
inline Rgba rgb(ui::Rgba c) { return {c.r, c.g, c.b, 255}; }

// The dark theme's raised panel fill: pop-ups and dialogs.
inline constexpr Rgba kPanelRaised{51, 53, 58, 255};

// The window's title bar, as tall in every view.
inline constexpr float kTitle = 34;

// The Workshop's window in the tests, and its activity strip and side bar.
inline constexpr int kWorkshopWidth = 1000, kWorkshopHeight = 640;
inline constexpr float kStrip = 44, kSideBar = 240;

inline Rgba pixel_of(const asset::PngRgba& image, int x, int y) {
  const uint8_t* p = image.pixels.data() + (size_t(y) * image.width + size_t(x)) * 4;
  return {p[0], p[1], p[2], p[3]};
}

// Pixels within `tolerance` of a colour in a box of the picture.
inline int count_near(const asset::PngRgba& image, int x0, int y0, int x1, int y1, Rgba colour, int tolerance = 8) {
  int n = 0;
  for (int y = std::max(0, y0); y < std::min<int>(int(image.height), y1); ++y)
    for (int x = std::max(0, x0); x < std::min<int>(int(image.width), x1); ++x) {
      const Rgba p = pixel_of(image, x, y);
      bool near = true;
      for (int c = 0; c < 3; ++c) near = near && std::abs(p[c] - colour[c]) <= tolerance;
      n += near;
    }
  return n;
}

// The share of a rectangle's pixels in one colour (every other pixel,
// 3 points in from its edges).
inline double share_of(const asset::PngRgba& p, const editor::ScreenRect& r, Rgba colour) {
  int in = 0, all = 0;
  for (int y = int(r.y0) + 3; y < int(r.y1) - 3; y += 2)
    for (int x = int(r.x0) + 3; x < int(r.x1) - 3; x += 2) {
      ++all;
      in += pixel_of(p, x, y) == colour;
    }
  return all ? double(in) / all : 0;
}

// Pixels of a rectangle clearly brighter than a dark fill: text.
inline int bright_in(const asset::PngRgba& p, const editor::ScreenRect& r) {
  int n = 0;
  for (int y = std::max(0, int(r.y0)); y < std::min(int(p.height), int(r.y1)); ++y)
    for (int x = std::max(0, int(r.x0)); x < std::min(int(p.width), int(r.x1)); ++x) n += pixel_of(p, x, y)[0] > 150;
  return n;
}

// The mean difference of the channels of two pictures over a rectangle.
inline double mean_difference(const asset::PngRgba& a, const asset::PngRgba& b, const editor::ScreenRect& r) {
  double sum = 0;
  int n = 0;
  const int w = int(std::min(a.width, b.width)), h = int(std::min(a.height, b.height));
  for (int y = std::max(0, int(r.y0)); y < std::min(h, int(r.y1)); ++y)
    for (int x = std::max(0, int(r.x0)); x < std::min(w, int(r.x1)); ++x) {
      const Rgba p = pixel_of(a, x, y), q = pixel_of(b, x, y);
      for (int c = 0; c < 3; ++c) sum += std::abs(p[c] - q[c]);
      ++n;
    }
  return n ? sum / (3.0 * n) : 0;
}

// Pixels of a box in a clearly red colour: the error colour's text.
inline int reddish(const asset::PngRgba& p, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = std::max(0, y0); y < std::min(int(p.height), y1); ++y)
    for (int x = std::max(0, x0); x < std::min(int(p.width), x1); ++x) {
      const Rgba c = pixel_of(p, x, y);
      n += c[0] > 120 && c[0] > c[1] + 50;
    }
  return n;
}

inline std::optional<asset::PngRgba> read_picture(const fs::path& path) {
  Result<std::string> bytes = read_file(path);
  if (!bytes) return std::nullopt;
  auto image = asset::decode_png_rgba8(*bytes, 64u << 20);
  if (!image) return std::nullopt;
  return std::move(*image);
}

// Skips without a display (fails under CI).
#define HV_NEED_DISPLAY(input)                                               \
  do {                                                                       \
    if (!(input).open()) {                                                   \
      if (std::getenv("CI")) FAIL() << "no X display for this test";         \
      GTEST_SKIP() << "no X display (run under xvfb-run)";                   \
    }                                                                        \
  } while (false)

// A script against one scene of the 3d starter, with the window's frames as
// they come (false) and slowed to about 250 ms (true).
class SceneScriptWindow : public ::testing::TestWithParam<bool> {
 protected:
  // The starter in a folder named `name`, its main scene replaced by `scene`.
  void make_game(const std::string& name, std::string_view scene) {
    HV_NEED_DISPLAY(w_.x());
    w_.make_game(fs::temp_directory_path() / (name + (slow() ? "-slow-" : "-") + std::to_string(::getpid())));
    ASSERT_TRUE(write_file_atomic(w_.game() / "scenes" / "main.json", scene));
    if (slow()) env_.set("HALVERN_TEST_FRAME_MS", "250");
    w_.set_step_limit(std::chrono::seconds(slow() ? 120 : 60));
  }
  void TearDown() override { w_.keep_pictures_and_remove(); }
  bool slow() const { return GetParam(); }
  editor::EditorState& s() { return w_.state(); }

  void add(std::vector<Step> more) { append(script_, std::move(more)); }
  void add(Step st) { script_.push_back(std::move(st)); }
  void passes(int n) { add(testing::passes(n)); }
  // A picture of the window, kept in the game's shots folder under `name`.
  void picture(const std::string& name) {
    add(once([this, name] { w_.picture("shots/" + name + ".png"); }));
    add(wait_for([this] { return w_.picture_done(); }));
  }
  std::optional<asset::PngRgba> shot(const std::string& name) {
    return read_picture(w_.game() / "shots" / (name + ".png"));
  }
  // The script run in the editor at the tests' window size; the run's status.
  int run_edit(int width, int height) {
    return w_.run({"--edit", "--size", std::to_string(width) + "x" + std::to_string(height)}, std::move(script_));
  }

  EditorWindow w_;
  ScopedEnv env_;
  std::vector<Step> script_;
};

}  // namespace hv::play::testing

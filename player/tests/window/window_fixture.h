#pragma once
// The launcher's real windows on the virtual display: a window opened at
// the screen's top-left corner with a state the test builds, frames run
// and read back with glReadPixels, input driven through XTest, and the
// pixel checks the tests share (colours of regions, a text drawn in the
// window's own fonts found in a region, the screenshot written as PNG).

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "asset/load/png_write.h"
#include "player/frame/launcher_visuals.h"
#include "player/tests/window/x_input.h"
#include "player/window/launcher_window.h"
#include "player/window/update_window_run.h"
#include "ui/kit/kit.h"

namespace hv::player::testing {

using Pixel = std::array<std::uint8_t, 4>;

inline bool near_colour(Pixel p, ui::Rgba c, int tolerance = 2) {
  return std::abs(p[0] - c.r) <= tolerance && std::abs(p[1] - c.g) <= tolerance && std::abs(p[2] - c.b) <= tolerance;
}

inline std::string describe(Pixel p) {
  char text[32];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", p[0], p[1], p[2]);
  return text;
}

// A premultiplied colour over an opaque background, as the window blends it.
inline ui::Rgba over(ui::Rgba top, ui::Rgba background) {
  auto ch = [&](int t, int b) { return static_cast<std::uint8_t>(std::lround(t + b * (255 - top.a) / 255.0)); };
  return {ch(top.r, background.r), ch(top.g, background.g), ch(top.b, background.b), 255};
}

struct Box {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // x1, y1 past the end
};

// The dark theme's colours that the pictures are checked against, written
// out here rather than taken from the theme under test: the page, a field's
// fill, the three inks of text, and a Primary button's label and fill.
inline const ui::Rgba kPage{9, 16, 25, 255};
inline const ui::Rgba kFieldFill{13, 21, 33, 255};
inline const ui::Rgba kPrimary{238, 245, 252, 255};
inline const ui::Rgba kSecondary{186, 202, 219, 255};
inline const ui::Rgba kMuted{138, 155, 176, 255};
inline const ui::Rgba kPrimaryInk{3, 19, 31, 255};
inline const ui::Rgba kPrimaryFill{34, 194, 255, 255};

// Places the next widget of a widget test at a point of the window.
inline void at(float x, float y) { ImGui::SetCursorScreenPos({x, y}); }

// The pixels of `colour` inside the box.
inline int count_colour(const FramePixels& f, Box box, ui::Rgba colour, int tolerance = 2) {
  int n = 0;
  for (int y = std::max(box.y0, 0); y < std::min(box.y1, f.height); ++y)
    for (int x = std::max(box.x0, 0); x < std::min(box.x1, f.width); ++x)
      if (near_colour(f.at(x, y), colour, tolerance)) ++n;
  return n;
}

// The box around every pixel of `colour` inside `within`; x0 > x1 when none.
inline Box bounds_of(const FramePixels& f, ui::Rgba colour, Box within, int tolerance = 2) {
  Box b{1 << 30, 1 << 30, -1, -1};
  for (int y = std::max(within.y0, 0); y < std::min(within.y1, f.height); ++y)
    for (int x = std::max(within.x0, 0); x < std::min(within.x1, f.width); ++x)
      if (near_colour(f.at(x, y), colour, tolerance)) {
        b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y);
        b.x1 = std::max(b.x1, x + 1), b.y1 = std::max(b.y1, y + 1);
      }
  return b;
}

// The stretches [begin, end) of row `y` between x0 and x1 whose pixels are
// not the background: cards and panels cut across.
inline std::vector<std::pair<int, int>> row_spans(const FramePixels& f, int y, int x0, int x1, ui::Rgba background) {
  std::vector<std::pair<int, int>> spans;
  for (int x = x0; x < x1; ++x) {
    if (near_colour(f.at(x, y), background, 0)) continue;
    if (!spans.empty() && spans.back().second == x)
      spans.back().second = x + 1;
    else
      spans.push_back({x, x + 1});
  }
  return spans;
}

inline void save_shot(const FramePixels& f, const std::string& name) {
  const char* dir = std::getenv("HV_SHOT_DIR");
  const std::filesystem::path folder = dir ? dir : std::filesystem::temp_directory_path() / "halvern-launcher-shots";
  std::filesystem::create_directories(folder);
  (void)asset::save_png(folder / (name + ".png"),
                        std::string_view(reinterpret_cast<const char*>(f.rgba.data()), f.rgba.size()),
                        static_cast<std::uint32_t>(f.width), static_cast<std::uint32_t>(f.height));
}

// Polls `done` between short sleeps for at most two seconds.
template <class Done>
bool eventually(Done&& done, int ms = 2000) {
  for (int waited = 0; waited < ms; waited += 5) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

// Without a display the window tests fail under CI and are skipped
// elsewhere.
inline bool have_display(std::string& why) {
  if (!std::getenv("DISPLAY")) {
    why = "no display (run under xvfb-run)";
    return false;
  }
  return true;
}

#define HV_NEED_DISPLAY()                             \
  do {                                                \
    std::string why_;                                 \
    if (!::hv::player::testing::have_display(why_)) { \
      if (std::getenv("CI")) FAIL() << why_;          \
      GTEST_SKIP() << why_;                           \
    }                                                 \
  } while (0)

// A signed-in state on a page, its Engine tab off unless the test turns it
// on.
inline LauncherApp signed_in_app(bool dark, LauncherPage page = LauncherPage::Home) {
  LauncherApp app;
  app.dark = dark;
  app.show_engine_tab = false;
  app.session = project::AccountSession{"token", project::User{.display_name = "Ada"}};
  app.page = page;
  return app;
}

// A window of the launcher's kind at the screen's top-left corner.
inline WindowSpec corner_spec(int width, int height) {
  WindowSpec spec = launcher_window_spec();
  spec.width = width;
  spec.height = height;
  spec.x = 0;
  spec.y = 0;
  return spec;
}

// Input and pictures of one window at the screen's top-left corner; the
// window's own kind says what a frame runs.
class WindowDriver {
 public:
  virtual ~WindowDriver() = default;
  virtual GlWindow& gl() = 0;
  // Handles what is waiting and runs one frame; false once it ended.
  virtual bool frame(FramePixels* capture = nullptr) = 0;

  XInput& x() { return x_; }

 protected:
  // The input's own connection to the X server, which a test needs as much
  // as the window: empty, or why there is none.
  std::string input_error() const { return x_.ok() ? "" : "cannot connect to the X server for the test's input"; }

 public:
  // Frames until the picture settles, then the next one read back.
  FramePixels shot(int frames = 3) {
    this->frames(frames);
    FramePixels pixels;
    frame(&pixels);
    return pixels;
  }
  // `n` frames once the window has taken every input that reached it: a
  // frame takes one press or release of each key and button, so a word
  // typed at once takes a frame a letter.
  void frames(int n) {
    x_.sync();
    for (int i = 0; i < 1000 && (i < 2 || gl().input_waiting()); ++i) frame();
    for (int i = 0; i < n; ++i) frame();
  }
  ImGuiIO& io() {
    ImGui::SetCurrentContext(gl().ui_context());
    return ImGui::GetIO();
  }
  // The cursor the last frame asked the window for.
  ui::CursorKind cursor() {
    ImGui::SetCurrentContext(gl().ui_context());
    return ui::ui_cursor_request();
  }
  // Moves the pointer and runs frames until the window has seen it there.
  bool move(int x, int y) {
    x_.move(x, y);
    return eventually([&] {
      frame();
      return static_cast<int>(io().MousePos.x) == x && static_cast<int>(io().MousePos.y) == y;
    });
  }
  bool press(bool down) {
    x_.button(down);
    return eventually([&] {
      frame();
      return io().MouseDown[0] == down;
    });
  }
  // A key tapped as a person taps it (6 ms), and frames until the window
  // has seen it go down.
  bool press_key(unsigned long symbol, int sdl_scancode) {
    x_.tap(symbol);
    const bool seen = eventually([&] {
      frame();
      return io().KeysDown[sdl_scancode];
    });
    frames(3);
    return seen;
  }
  // A quick click as a person makes it: over the place, down and up within
  // a frame, and a few frames for what it started.
  bool click(int x, int y) {
    const bool ok = move(x, y);
    x_.tap_button();
    const bool seen = eventually([&] {
      frame();
      return io().MouseDown[0];
    });
    frames(3);
    return ok && seen;
  }
  // Drags from one place to another with the button held.
  bool drag(int x0, int y0, int x1, int y1) {
    bool ok = move(x0, y0) && press(true);
    for (int i = 1; i <= 4 && ok; ++i) ok = move(x0 + (x1 - x0) * i / 4, y0 + (y1 - y0) * i / 4);
    ok = ok && press(false);
    frames(3);
    return ok;
  }
  // Resizes the window and runs frames until the UI sees the new size.
  bool resize(int width, int height) {
    SDL_SetWindowSize(gl().sdl_window(), width, height);
    return eventually([&] {
      frame();
      const ImVec2 d = io().DisplaySize;
      return static_cast<int>(d.x) == width && static_cast<int>(d.y) == height;
    });
  }

  // A frame of this window with nothing but `draw` on a plain background,
  // in the same fonts and renderer.
  FramePixels alone(ui::Rgba background, const std::function<void()>& draw) {
    GlWindow& w = gl();
    FramePixels pixels;
    for (int i = 0; i < 2; ++i) {
      w.begin_frame();
      const ImVec2 size = ImGui::GetIO().DisplaySize;
      ImGui::GetBackgroundDrawList()->AddRectFilled({0, 0}, size, ui::col32(background));
      draw();
      (void)w.end_frame(i == 1 ? &pixels : nullptr);
    }
    return pixels;
  }

  // Whether `text`, drawn in `family` at `size` in `colour` on
  // `background`, appears whole somewhere inside `region` of `frame`.
  bool shows_text(const FramePixels& frame, Box region, std::string_view text, ui::FontFamily family, float size,
                  ui::Rgba colour, ui::Rgba background) {
    return find_text(frame, region, text, family, size, colour, background).has_value();
  }
  // A text drawn alone in the window's own fonts, to look for later. Its
  // frames run without the window's own UI, which closes any open popup:
  // make the reference before opening one.
  struct TextRef {
    FramePixels pixels;
    Box ink{1 << 30, 1 << 30, -1, -1};
  };
  TextRef text_ref(std::string_view text, ui::FontFamily family, float size, ui::Rgba colour, ui::Rgba background) {
    TextRef ref;
    ref.pixels = alone(background, [&] {
      const ui::KitFont font = ui::kit_font(family, size);
      ImGui::GetForegroundDrawList()->AddText(font.font, font.size, {8, 8}, ui::col32(colour), text.data(),
                                              text.data() + text.size());
    });
    // The text's own pixels: those unlike the background.
    for (int y = 0; y < std::min(ref.pixels.height, 120); ++y)
      for (int x = 0; x < ref.pixels.width; ++x)
        if (!near_colour(ref.pixels.at(x, y), background, 0)) {
          ref.ink.x0 = std::min(ref.ink.x0, x), ref.ink.y0 = std::min(ref.ink.y0, y);
          ref.ink.x1 = std::max(ref.ink.x1, x + 1), ref.ink.y1 = std::max(ref.ink.y1, y + 1);
        }
    return ref;
  }
  // Where it appears: the box of its inked pixels.
  std::optional<Box> find_text(const FramePixels& frame, Box region, std::string_view text, ui::FontFamily family,
                               float size, ui::Rgba colour, ui::Rgba background) {
    return find_ref(frame, region, text_ref(text, family, size, colour, background));
  }
  static std::optional<Box> find_ref(const FramePixels& frame, Box region, const TextRef& r) {
    const FramePixels& ref = r.pixels;
    const Box ink = r.ink;
    if (ink.x1 < 0) return std::nullopt;
    const int tw = ink.x1 - ink.x0, th = ink.y1 - ink.y0;
    // The strongest pixel first: most places fail there.
    const Pixel bg = ref.at(0, 0);
    int ax = ink.x0, ay = ink.y0, best = -1;
    for (int y = ink.y0; y < ink.y1; ++y)
      for (int x = ink.x0; x < ink.x1; ++x) {
        const Pixel p = ref.at(x, y);
        const int d = std::abs(p[0] - bg[0]) + std::abs(p[1] - bg[1]) + std::abs(p[2] - bg[2]);
        if (d > best) best = d, ax = x, ay = y;
      }
    for (int oy = std::max(region.y0, 0); oy + th <= std::min(region.y1, frame.height); ++oy)
      for (int ox = std::max(region.x0, 0); ox + tw <= std::min(region.x1, frame.width); ++ox) {
        if (!near_colour(frame.at(ox + ax - ink.x0, oy + ay - ink.y0), rgba_of(ref.at(ax, ay)), 6)) continue;
        bool all = true;
        for (int y = 0; y < th && all; ++y)
          for (int x = 0; x < tw && all; ++x)
            all = near_colour(frame.at(ox + x, oy + y), rgba_of(ref.at(ink.x0 + x, ink.y0 + y)), 6);
        if (all) return Box{ox, oy, ox + tw, oy + th};
      }
    return std::nullopt;
  }

  // A colour of the toolkit's style as this window last drew with it.
  ui::Rgba style_colour(ImGuiCol which) {
    io();
    const ImVec4 c = ImGui::GetStyleColorVec4(which);
    auto b = [](float v) { return static_cast<std::uint8_t>(std::lround(v * 255)); };
    return {b(c.x), b(c.y), b(c.z), 255};
  }

  static ui::Rgba rgba_of(Pixel p) { return {p[0], p[1], p[2], 255}; }

 private:
  XInput x_;
};

// The launcher's own window with a state the test builds.
class LauncherHarness : public WindowDriver {
 public:
  LauncherHarness(int width, int height, std::function<LauncherApp()> make_state, bool still_pictures = true) {
    // A signed-in state starts its social layer: it reaches nothing beyond
    // this machine, and finds nobody there.
    ::setenv("HALVERN_PLAY_PLATFORM", "http://127.0.0.1:1", 0);
    if (error_ = input_error(); !error_.empty()) return;
    WindowSpec spec = corner_spec(width, height);
    spec.still_pictures = still_pictures;
    auto opened = LauncherWindow::open(spec, std::move(make_state));
    if (!opened) {
      error_ = opened.error().message;
      return;
    }
    window_ = std::move(*opened);
  }

  bool ok() const { return window_ != nullptr; }
  const std::string& error() const { return error_; }
  LauncherApp& app() { return window_->app(); }
  LauncherWindow& window() { return *window_; }
  GlWindow& gl() override { return window_->window(); }
  bool frame(FramePixels* capture = nullptr) override { return window_->frame(capture); }

 private:
  std::unique_ptr<LauncherWindow> window_;
  std::string error_;
};

// A launcher window that draws what the test gives it inside one
// full-window area of the toolkit, on the launcher's palette.
class WidgetHarness : public WindowDriver {
 public:
  WidgetHarness(int width, int height, bool dark = true) : dark_(dark) {
    if (error_ = input_error(); !error_.empty()) return;
    auto opened = GlWindow::open(corner_spec(width, height));
    if (!opened) {
      error_ = opened.error().message;
      return;
    }
    window_ = std::move(*opened);
  }
  bool ok() const { return window_ != nullptr; }
  const std::string& error() const { return error_; }
  GlWindow& gl() override { return *window_; }
  void draw_with(std::function<void()> body) { body_ = std::move(body); }
  ui::Rgba background() const { return dark_ ? ui::Rgba{9, 16, 25, 255} : ui::Rgba{255, 255, 255, 255}; }

  bool frame(FramePixels* capture = nullptr) override;

 private:
  std::unique_ptr<GlWindow> window_;
  std::string error_;
  bool dark_;
  std::function<void()> body_;
};

}  // namespace hv::player::testing

namespace hv::player::testing {

inline bool WidgetHarness::frame(FramePixels* capture) {
  SDL_Event event;
  bool open = true;
  while (SDL_PollEvent(&event))
    if (!window_->feed(event)) open = false;
  window_->begin_frame();
  store_dark_flag(dark_);
  apply_launcher_palette(dark_);
  const ImVec2 size = ImGui::GetIO().DisplaySize;
  ImGui::GetBackgroundDrawList()->AddRectFilled({0, 0}, size, ui::col32(background()));
  ImGui::SetNextWindowPos({0, 0});
  ImGui::SetNextWindowSize(size);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
  ImGui::Begin("##widgets", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoBringToFrontOnFocus);
  ImGui::PopStyleVar();
  if (body_) body_();
  ImGui::End();
  return window_->end_frame(capture) && open;
}

}  // namespace hv::player::testing

#include "player/window/gl_window.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL2/SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "platform/threads/sdl_init.h"
#include "ui/input/sdl_input.h"
#include "ui/kit/kit.h"
#include "ui/kit/response.h"
#include "ui/kit/window_drag.h"
#include "ui/mark/mark_bitmaps.h"
#include "ui/window/window_fit.h"

namespace hv::player {

namespace {

std::uint32_t wake_event_type() {
  static const std::uint32_t type = SDL_RegisterEvents(1);
  return type;
}

SDL_HitTestResult drag_anywhere(SDL_Window*, const SDL_Point*, void*) { return SDL_HITTEST_DRAGGABLE; }

int sdl_cursor_for(ui::CursorKind kind, ImGuiMouseCursor toolkit) {
  if (kind == ui::CursorKind::Pointer) return SDL_SYSTEM_CURSOR_HAND;
  if (kind == ui::CursorKind::NwseResize) return SDL_SYSTEM_CURSOR_SIZENWSE;
  if (kind == ui::CursorKind::NeswResize) return SDL_SYSTEM_CURSOR_SIZENESW;
  if (kind == ui::CursorKind::NsResize) return SDL_SYSTEM_CURSOR_SIZENS;
  if (kind == ui::CursorKind::EwResize) return SDL_SYSTEM_CURSOR_SIZEWE;
  if (kind == ui::CursorKind::Text || toolkit == ImGuiMouseCursor_TextInput) return SDL_SYSTEM_CURSOR_IBEAM;
  return SDL_SYSTEM_CURSOR_ARROW;
}

}  // namespace

Status open_display() {
  // With neither variable nor a driver asked for there is nothing to find,
  // and the video's search would only add a note of its own on the way.
  if (!std::getenv("SDL_VIDEODRIVER") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
    return fail("no display (neither DISPLAY nor WAYLAND_DISPLAY is set)");
  std::lock_guard lock(sdl_init_mutex());
  if (SDL_WasInit(SDL_INIT_VIDEO)) return {};
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail(SDL_GetError());
  const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if (shows_nothing(driver)) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return fail("no display for the " + driver + " video driver");
  }
  (void)wake_event_type();
  return {};
}

// Textures of this window's GL context, made from RGBA rows.
class GlWindow::Textures : public TextureMaker {
 public:
  ~Textures() override {
    if (!made_.empty()) glDeleteTextures(static_cast<GLsizei>(made_.size()), made_.data());
  }
  ImTextureID make_texture(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba) override {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const GLuint id = new_texture(width, height, GL_LINEAR, rgba.data());
    made_.push_back(id);
    return reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(id));
  }

  // Through the toolkit's own renderer, so the pixels are those it would
  // draw in the window.
  ImTextureID paint_texture(std::uint32_t width, std::uint32_t height, const ImDrawList& drawn, ImVec2 origin,
                            float scale) override {
    // Shown texel for pixel, so nothing is filtered.
    const GLuint id = new_texture(width, height, GL_NEAREST, nullptr);
    if (!render_into(id, width, height, drawn, origin, scale)) {
      glDeleteTextures(1, &id);
      return nullptr;
    }
    made_.push_back(id);
    return reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(id));
  }

  bool repaint_texture(ImTextureID texture, std::uint32_t width, std::uint32_t height, const ImDrawList& drawn,
                       ImVec2 origin, float scale) override {
    const GLuint id = gl_name(texture);
    if (std::find(made_.begin(), made_.end(), id) == made_.end()) return false;
    return render_into(id, width, height, drawn, origin, scale);
  }

  void release_texture(ImTextureID texture) override {
    const GLuint id = gl_name(texture);
    if (auto it = std::find(made_.begin(), made_.end(), id); it != made_.end()) {
      made_.erase(it);
      glDeleteTextures(1, &id);
    }
  }

  // What the toolkit's renderer blends is straight colour over the
  // picture; a painted texture holds colour already multiplied by its
  // cover, which goes over as it is.
  void (*premultiplied_blending() const)(const ImDrawList*, const ImDrawCmd*) override {
    return [](const ImDrawList*, const ImDrawCmd*) {
      glBlendEquation(GL_FUNC_ADD);
      glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    };
  }

 private:
  static GLuint gl_name(ImTextureID texture) {
    return static_cast<GLuint>(reinterpret_cast<std::intptr_t>(texture));
  }

  // Clears the texture to transparency and renders `drawn` over it, the
  // window's framebuffer, viewport, clear colour and scissor left as they
  // were.
  static bool render_into(GLuint id, std::uint32_t width, std::uint32_t height, const ImDrawList& drawn, ImVec2 origin,
                          float scale) {
    GLint last_framebuffer = 0, last_viewport[4]{};
    GLfloat last_clear[4]{};
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &last_framebuffer);
    glGetIntegerv(GL_VIEWPORT, last_viewport);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, last_clear);
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, id, 0);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete) {
      glDisable(GL_SCISSOR_TEST);
      glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
      glClearColor(0, 0, 0, 0);
      glClear(GL_COLOR_BUFFER_BIT);
      ImDrawList* lists[] = {const_cast<ImDrawList*>(&drawn)};
      ImDrawData data;
      data.Valid = true;
      data.CmdLists = lists;
      data.CmdListsCount = 1;
      data.TotalVtxCount = drawn.VtxBuffer.Size;
      data.TotalIdxCount = drawn.IdxBuffer.Size;
      data.DisplayPos = origin;
      // The renderer takes the size in pixels as the whole part of size
      // times scale: a size a hair short would lose the last row.
      data.DisplaySize = {whole_points(width, scale), whole_points(height, scale)};
      data.FramebufferScale = {scale, scale};
      ImGui_ImplOpenGL3_RenderDrawData(&data);
      // Mesa's software driver counts a texture it rendered into as still
      // being written until that rendering is waited for, and until then
      // ends and waits for the drawing queued so far each time a frame
      // samples the texture (each frame, for a picture shown from then on).
      glFinish();
    }
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(last_framebuffer));
    glDeleteFramebuffers(1, &framebuffer);
    glViewport(last_viewport[0], last_viewport[1], last_viewport[2], last_viewport[3]);
    glClearColor(last_clear[0], last_clear[1], last_clear[2], last_clear[3]);
    if (scissor) glEnable(GL_SCISSOR_TEST);
    return complete;
  }

  // Points that come to exactly `pixels` at this scale.
  static float whole_points(std::uint32_t pixels, float scale) {
    float points = static_cast<float>(pixels) / scale;
    while (static_cast<std::uint32_t>(points * scale) < pixels) points = std::nextafter(points, points * 2);
    return points;
  }

  static GLuint new_texture(std::uint32_t width, std::uint32_t height, GLint filter, const void* rgba) {
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, rgba);
    return id;
  }
  std::vector<GLuint> made_;
};

std::array<std::uint8_t, 4> FramePixels::at(int x, int y) const {
  const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
  return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

Result<std::unique_ptr<GlWindow>> GlWindow::open(const WindowSpec& spec) {
  if (Status started = open_display(); !started) return std::unexpected(started.error());
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN;
  if (spec.resizable) flags |= SDL_WINDOW_RESIZABLE;
  std::unique_ptr<GlWindow> w(new GlWindow);
  const ui::WindowSize size = ui::fit_window_size({spec.width, spec.height}, {spec.min_width, spec.min_height},
                                                  ui::usable_display_size());
  w->window_ = SDL_CreateWindow(spec.title.c_str(), spec.x.value_or(SDL_WINDOWPOS_CENTERED),
                                spec.y.value_or(SDL_WINDOWPOS_CENTERED), size.width, size.height, flags);
  if (!w->window_) return fail(SDL_GetError());
  if (spec.min_width > 0) SDL_SetWindowMinimumSize(w->window_, spec.min_width, spec.min_height);
  if (spec.drag_anywhere) SDL_SetWindowHitTest(w->window_, drag_anywhere, nullptr);
  const std::span<const std::uint8_t> icon = ui::window_icon_rgba();
  if (SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(icon.data()),
                                                                ui::kWindowIconSide, ui::kWindowIconSide, 32,
                                                                ui::kWindowIconSide * 4, SDL_PIXELFORMAT_RGBA32)) {
    SDL_SetWindowIcon(w->window_, surface);
    SDL_FreeSurface(surface);
  }
  w->gl_ = SDL_GL_CreateContext(w->window_);
  if (!w->gl_) return fail(SDL_GetError());
  SDL_GL_MakeCurrent(w->window_, w->gl_);
  // Frames come when something changed; the swap need not wait for the
  // display's refresh.
  SDL_GL_SetSwapInterval(0);

  ImGuiContext* previous = ImGui::GetCurrentContext();
  w->context_ = ImGui::CreateContext();
  ImGui::SetCurrentContext(w->context_);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  // The window shows the cursor the widgets ask for.
  io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
  // The arrows move the keyboard between the widgets; Space or Return
  // presses the one it is on.
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  ui::install_ui_style(spec.theme);
  w->platform_ = std::make_unique<ui::SdlUiPlatform>(w->window_);
  ImGui_ImplOpenGL3_Init("#version 330 core");
  w->textures_ = std::make_unique<Textures>();
  w->images_ = std::make_unique<ImageRegistry>(*w->textures_);
  w->stills_ = std::make_unique<StillLists>(*w->textures_, spec.still_pictures);
  if (previous) ImGui::SetCurrentContext(previous);
  SDL_ShowWindow(w->window_);
  return w;
}

GlWindow::~GlWindow() {
  if (context_) {
    ImGui::SetCurrentContext(context_);
    SDL_GL_MakeCurrent(window_, gl_);
    stills_.reset();
    images_.reset();
    textures_.reset();
    ImGui_ImplOpenGL3_Shutdown();
    platform_.reset();
    ui::release_ui_style();
    ImGui::DestroyContext(context_);
  }
  if (gl_) SDL_GL_DeleteContext(gl_);
  if (window_) SDL_DestroyWindow(window_);
}

std::uint32_t GlWindow::window_id() const { return SDL_GetWindowID(window_); }

bool GlWindow::input_waiting() const { return !platform_->queue().empty(); }

bool GlWindow::feed(const SDL_Event& event) {
  if (event.type == SDL_QUIT) return false;
  if (event.type == SDL_WINDOWEVENT && event.window.windowID == window_id() &&
      event.window.event == SDL_WINDOWEVENT_CLOSE)
    return false;
  ImGui::SetCurrentContext(context_);
  platform_->feed(event);
  return true;
}

void GlWindow::begin_frame() {
  ImGui::SetCurrentContext(context_);
  SDL_GL_MakeCurrent(window_, gl_);
  control_ = {};
  control_.maximized = (SDL_GetWindowFlags(window_) & SDL_WINDOW_MAXIMIZED) != 0;
  frame_start_ = ui::ui_input_now();
  ImGui_ImplOpenGL3_NewFrame();
  // While a field has the keyboard the arrows move its caret, not the
  // keyboard to the widget beside it (where the next Space would press it).
  ImGuiIO& io = ImGui::GetIO();
  const ImGuiConfigFlags flags = io.ConfigFlags;
  const bool typing = ui::typing_wanted();
  if (typing) io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableKeyboard;
  took_input_ = !platform_->new_frame(typing, ui::typing_held()).empty();
  io.ConfigFlags = flags;
  // Escape lets go of a field and keeps what was typed in it; the toolkit
  // would put back the text the field had when it took the keyboard.
  if (typing && ImGui::GetActiveID() != 0 && ImGui::IsKeyPressed(io.KeyMap[ImGuiKey_Escape], false))
    ImGui::ClearActiveID();
  forget_second_press_on_closed_window();
  set_window_control(&control_);
  set_image_registry(images_.get());
}

void GlWindow::forget_second_press_on_closed_window() {
  // A double click on a button that closes its window: the second press
  // would land on what lay behind it and act there (open a project card,
  // say) though the person meant only the button.
  ImGuiContext& g = *ImGui::GetCurrentContext();
  ImGuiIO& io = g.IO;
  if (!io.MouseClicked[0]) return;
  const ImGuiWindow* before = pressed_window_ ? ImGui::FindWindowByID(pressed_window_) : nullptr;
  pressed_window_ = g.HoveredWindow ? g.HoveredWindow->RootWindow->ID : 0;
  if (io.MouseDoubleClicked[0] && before && !before->WasActive) {
    io.MouseClicked[0] = false;
    io.MouseDoubleClicked[0] = false;
    io.MouseClickedCount[0] = 0;
    pressed_window_ = 0;
  }
}

bool GlWindow::end_frame(FramePixels* capture) {
  ImGui::SetCurrentContext(context_);
  ui::keep_keyboard_focus();
  ImGui::Render();
  // The kit settles the cursor as the frame ends.
  const ui::CursorKind asked = ui::ui_cursor_request();
  // Pictures are painted before the window's own framebuffer is begun.
  const ImDrawData& shown = stills_->shown(*ImGui::GetDrawData());
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window_, &w, &h);
  glViewport(0, 0, w, h);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(const_cast<ImDrawData*>(&shown));
  if (capture) {
    capture->width = w;
    capture->height = h;
    capture->rgba.assign(static_cast<std::size_t>(w) * h * 4, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, capture->rgba.data());
    // GL's rows run from the bottom.
    const std::size_t row = static_cast<std::size_t>(w) * 4;
    std::vector<std::uint8_t> flipped(capture->rgba.size());
    for (int y = 0; y < h; ++y) std::copy_n(capture->rgba.data() + (h - 1 - y) * row, row, flipped.data() + y * row);
    capture->rgba = std::move(flipped);
  }
  SDL_GL_SwapWindow(window_);

  const int cursor = sdl_cursor_for(asked, ImGui::GetMouseCursor());
  if (cursor != shown_cursor_) {
    static std::array<SDL_Cursor*, SDL_NUM_SYSTEM_CURSORS> cursors{};
    if (!cursors[cursor]) cursors[cursor] = SDL_CreateSystemCursor(static_cast<SDL_SystemCursor>(cursor));
    if (cursors[cursor]) SDL_SetCursor(cursors[cursor]);
    shown_cursor_ = cursor;
  }
  if (control_.start_drag && !control_.maximized) {
    ui::WindowDrag drag = ui::window_drag_from_press(window_, *control_.start_drag, platform_->zoom(), &platform_->queue());
    SDL_GetWindowMinimumSize(window_, &drag.min_w, &drag.min_h);
    drag.min_w = std::max(drag.min_w, 1), drag.min_h = std::max(drag.min_h, 1);
    drag_ = drag;
  }
  follow_drag();
  ui::slow_frame_pause(frame_start_);
  if (control_.minimize) SDL_MinimizeWindow(window_);
  if (control_.set_maximized) {
    if (*control_.set_maximized)
      SDL_MaximizeWindow(window_);
    else
      SDL_RestoreWindow(window_);
  }
  return !control_.close;
}

// The window follows the pointer while the primary button stays down.
void GlWindow::follow_drag() {
  if (drag_ && !ui::follow_window_drag(window_, *drag_)) drag_.reset();
}

void wake_launcher_window() {
  SDL_Event event{};
  event.type = wake_event_type();
  SDL_PushEvent(&event);
}

bool is_wake_event(const SDL_Event& event) { return event.type == wake_event_type(); }

}  // namespace hv::player

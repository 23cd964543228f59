#include "shell/app/imgui_pass.h"

#include <SDL2/SDL.h>
// Vulkan's own types before SDL's stand-ins for them.
#include "render/gpu/vulkan.h"
#include <SDL2/SDL_vulkan.h>
#include <imgui.h>

#include <optional>

#include "project/launcher/launcher_file.h"
#include "render/ui/imgui_adapter.h"
#include "shell/keys/key_rules.h"
#include "shell/ui_root/ui_context.h"
#include "ui/input/input_queue.h"
#include "ui/input/sdl_input.h"
#include "ui/kit/kit.h"
#include "ui/kit/window_drag.h"

namespace hv::shell {

namespace {

// The clipboard as the UI reads it, CR LF made LF. Copied text the system
// clipboard refused stays inside the program and is pasted from there.
thread_local std::string g_clipboard_text;
thread_local std::optional<std::string> g_fallback_text;

const char* clipboard_for_ui(void* window) {
  const std::string got =
      g_fallback_text ? *g_fallback_text : ui::clipboard_text(static_cast<SDL_Window*>(window));
  g_clipboard_text = pasted_text(got).value_or(std::string());
  return g_clipboard_text.c_str();
}

thread_local float g_zoom = 1;

// The input method's window follows the text cursor; the UI tells where,
// in its points, only while a text field is active.
void ime_area_from_ui(int x, int y) {
  const float height = ImGui::GetCurrentContext() ? ImGui::GetFontSize() : 16;
  SDL_Rect area{int(float(x) * g_zoom), int(float(y) * g_zoom), 1, int(height * g_zoom)};
  SDL_SetTextInputRect(&area);
}

// The pictures the pass made into textures, uploaded with its output.
void take_kit_textures(render::UiOutput& output) {
  for (ui::KitTextureUpload& t : ui::take_kit_texture_uploads())
    output.textures[render::TextureId{render::TextureId::Kind::User, t.number}].push_back(
        render::premultiplied_image(t.rgba, t.width, t.height));
}

void clipboard_from_ui(void*, const char* text) {
  if (SDL_SetClipboardText(text ? text : "") == 0)
    g_fallback_text.reset();
  else
    g_fallback_text = text ? text : "";
}

}  // namespace

UiContextStart UiContextStart::make() {
  IMGUI_CHECKVERSION();
  UiContextStart start;
  start.context_ = create_ui_context(start_theme(project::launcher_theme()));
  start.font_ = render::imgui_font_image(*ImGui::GetIO().Fonts);
  return start;
}

UiContextStart::UiContextStart(UiContextStart&& other) noexcept
    : context_(std::exchange(other.context_, nullptr)), font_(std::move(other.font_)) {}

UiContextStart::~UiContextStart() {
  if (context_) destroy_ui_context(context_);
}

ImguiPass::ImguiPass(SDL_Window* window, UiContextStart start)
    : window_(window), context_(std::exchange(start.context_, nullptr)), font_(std::move(start.font_)) {
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  // The window sets the cursor the kit asks for.
  io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
  platform_ = std::make_unique<ui::SdlUiPlatform>(window_);
  io.GetClipboardTextFn = clipboard_for_ui;
  io.SetClipboardTextFn = clipboard_from_ui;
  io.ClipboardUserData = window_;
  io.ImeSetInputScreenPosFn = ime_area_from_ui;
}

ImguiPass::~ImguiPass() {
  ImGui::SetCurrentContext(context_);
  platform_.reset();
  destroy_ui_context(context_);
}

void ImguiPass::feed(const SDL_Event& event) {
  ImGui::SetCurrentContext(context_);
  platform_->feed(event);
}

bool ImguiPass::input_waiting() const { return !platform_->queue().empty(); }

std::vector<ui::PointerStep> ImguiPass::take_pointer_steps_before_button() {
  return platform_->queue().take_pointer_steps_before_button();
}

void ImguiPass::keep_for_world(const ui::InputEvent& press) {
  ImGui::SetCurrentContext(context_);
  platform_->queue().keep_for_world(press);
}

bool ImguiPass::pointer(float& x, float& y) const {
  const ImGuiIO& io = ImGui::GetIO();
  if (!ImGui::IsMousePosValid(&io.MousePos)) return false;
  x = io.MousePos.x;
  y = io.MousePos.y;
  return true;
}

ui::WindowDrag ImguiPass::drag_from_press(ui::WindowDragKind kind) const {
  ImGui::SetCurrentContext(context_);
  return ui::window_drag_from_press(window_, kind, platform_->zoom(), &platform_->queue());
}

void ImguiPass::set_zoom(float zoom) {
  ImGui::SetCurrentContext(context_);
  if (!(zoom > 0) || zoom == platform_->zoom()) return;
  platform_->set_zoom(zoom);
  g_zoom = zoom;
  int points_w = 0, points_h = 0, pixels_w = 0, pixels_h = 0;
  SDL_GetWindowSize(window_, &points_w, &points_h);
  SDL_Vulkan_GetDrawableSize(window_, &pixels_w, &pixels_h);
  const float native = points_w > 0 && pixels_w > 0 ? float(pixels_w) / float(points_w) : 1.0f;
  ui::set_font_density(zoom * native);
  font_ = render::imgui_font_image(*ImGui::GetIO().Fonts);
}

float ImguiPass::zoom() const { return platform_->zoom(); }

namespace {

// The rendered pass's output, with the font atlas the first time.
void take_pass_output(render::UiOutput& output, bool& font_sent) {
  output = render::imgui_output(*ImGui::GetDrawData());
  take_kit_textures(output);
  if (!font_sent) {
    output.textures[render::kImguiFontTexture].push_back(render::imgui_font_image(*ImGui::GetIO().Fonts));
    font_sent = true;
  }
}

}  // namespace

render::UiOutput& ImguiPass::run(const std::function<void(const PassInput&)>& body, bool take_input) {
  ImGui::SetCurrentContext(context_);
  PassInput input;
  input.popup_was_open = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
  if (take_input) {
    // Where the keys go elsewhere (to the world, or to a widget of our own
    // that has the keyboard, as the code editor moves its caret by the
    // arrows, Home and End), the toolkit's keyboard focus does not step
    // through the panels behind at the same time, nor does Space press the
    // button it came to. A text field keeps those keys from it by itself;
    // an open pop-up keeps them all.
    ImGuiIO& io = ImGui::GetIO();
    const ImGuiConfigFlags flags = io.ConfigFlags;
    if ((!keyboard_navigation_ || ui::widget_took_keys()) && !input.popup_was_open)
      io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableKeyboard;
    platform_->queue().set_keys_to_world(keys_to_world_, until_right_release_);
    platform_->queue().set_handover_key(handover_key_);
    platform_->queue().set_counted_keys(ui::counted_keys());
    platform_->queue().set_typing_read_first(ui::typing_read_first());
    platform_->queue().set_typing_in_order(ui::typing_read_in_order());
    platform_->queue().set_counted_click_areas(ui::counted_click_areas());
    platform_->queue().set_presses_held(presses_held_, window_presses_held_);
    platform_->queue().set_presses_held_for_panels(panel_presses_held_, held_panels_);
    input.events = platform_->new_frame(ui::typing_wanted(), ui::typing_held());
    input.input_age = platform_->input_age();
    input.primary_press_age = platform_->primary_press_age();
    io.ConfigFlags = flags;
  } else {
    // The pass begins with nothing new; the queue keeps what came.
    ui::InputQueue kept;
    std::swap(kept, platform_->queue());
    platform_->new_frame();
    std::swap(kept, platform_->queue());
  }
  const ImGuiIO& io = ImGui::GetIO();
  input.wants_pointer = io.WantCaptureMouse;
  input.wants_keyboard = io.WantCaptureKeyboard;
  input.wants_text = io.WantTextInput;
  input.popup_open = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
  body(input);
  ui::forget_typing_of_fields_let_go();
  ImGui::Render();
  output_ = render::imgui_output(*ImGui::GetDrawData());
  take_kit_textures(output_);
  if (font_) {
    output_.textures[render::kImguiFontTexture].push_back(std::move(*font_));
    font_.reset();
  }
  return output_;
}

OffscreenUiPass::OffscreenUiPass() : context_(create_secondary_ui_context()) {
  // It takes no input, so no keyboard moves its focus either.
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(context_);
  ImGui::GetIO().ConfigFlags &= ~ImGuiConfigFlags_NavEnableKeyboard;
  if (previous) ImGui::SetCurrentContext(previous);
}

OffscreenUiPass::~OffscreenUiPass() { destroy_ui_context(context_); }

render::UiOutput& OffscreenUiPass::run(float width, float height, float scale, const std::function<void()>& body) {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(width, height);
  io.DisplayFramebufferScale = ImVec2(scale, scale);
  io.DeltaTime = 1.0f / 60.0f;
  // The pass runs only when a picture is due, so every window in it is
  // appearing, and the toolkit hides a window that sizes itself in the
  // frame it appears: the first round sizes them, the second draws.
  for (int round = 0; round < 2; ++round) {
    ImGui::NewFrame();
    body();
    ImGui::Render();
  }
  take_pass_output(output_, font_sent_);
  if (previous) ImGui::SetCurrentContext(previous);
  return output_;
}

}  // namespace hv::shell

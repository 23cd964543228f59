#pragma once
// The window and the GPU behind it, made in start-up order: the window
// (hidden until its first frame is presented), the headset's runtime when
// VR is asked for, the Vulkan loader, the instance, the surface, the device
// (the one the runtime names, with the extensions it asks for), the
// presenter (shell/app/window_presenter.h) and the published hardware
// description; the renderers and the headset's session come after it. Each
// failure is the error start-up ends with, except the headset's: each of
// those is said on standard error and the window goes on alone.

#include <expected>
#include <memory>
#include <optional>

#include "engine/xr/xr_runtime.h"
#include "render/gpu/gpu_context.h"
#include "render/gpu/loader.h"
#include "render/gpu/render_error.h"
#include "render/present/frame.h"
#include "render/present/presenter.h"
#include "render/ui/ui_renderer.h"
#include "shell/app/window_app.h"

struct SDL_Window;

namespace hv::shell {

struct WindowGpu {
  SDL_Window* window = nullptr;
  std::shared_ptr<render::Instance> instance;
  VkSurfaceKHR surface = VK_NULL_HANDLE;
  render::GpuContext gpu;
  std::unique_ptr<render::Presenter> presenter;
  std::optional<render::UiRenderer> ui;  // made once the scene renderer is under way
  // The runtime brought up for the headset, until its session is started.
  std::optional<engine::XrRuntime> xr;
  std::string vr_status = "Off";  // "Off", "No headset" or "Running"

  WindowGpu() = default;
  WindowGpu(const WindowGpu&) = delete;
  WindowGpu& operator=(const WindowGpu&) = delete;
  WindowGpu(WindowGpu&& other) noexcept;
  // Lets go of the presenter (which waits for its frames), waits for the
  // GPU, then lets go of the rest in reverse order.
  ~WindowGpu();
};

std::expected<std::unique_ptr<WindowGpu>, render::AppError> start_window(const WindowSettings& settings);

// Starts translating the UI, scene and post shaders on the worker pool, in
// the order start-up needs them, as the renderers will compile them.
void translate_renderer_shaders_ahead();

// The window's inner size in pixels.
VkExtent2D window_pixels(SDL_Window* window);

}  // namespace hv::shell

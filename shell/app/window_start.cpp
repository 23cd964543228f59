#include "shell/app/window_start.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_vulkan.h>

#include <span>

#include "engine/core/view_scale.h"
#include "platform/os/output.h"
#include "render/post/post_shaders.h"
#include "render/scene/scene_shaders.h"
#include "render/shader/translate_ahead.h"
#include "render/ui/ui_shader.h"
#include "render/gpu/quality.h"
#include "shell/app/window_presenter.h"
#include "ui/mark/mark_bitmaps.h"
#include "ui/window/window_fit.h"

namespace hv::shell {

namespace {

render::AppError window_error(std::string text) { return render::AppError{render::AppErrorKind::Window, std::move(text)}; }

// A bad icon is reported and left out; the window goes on without one.
void set_icon(SDL_Window* window, const std::optional<WindowIcon>& icon) {
  if (!icon) {
    // The brand mark stands in for a game without an icon of its own.
    const std::span<const uint8_t> mark = ui::window_icon_rgba();
    set_icon(window, WindowIcon{std::string(mark.begin(), mark.end()), ui::kWindowIconSide});
    return;
  }
  const uint64_t side = icon->side;
  if (icon->pixels.size() % 4 != 0 || icon->pixels.size() != side * side * 4 || side == 0) {
    err_line("Window icon not set: the icon has " + std::to_string(icon->pixels.size()) + " bytes for a side of " +
             std::to_string(side));
    return;
  }
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<char*>(icon->pixels.data()), int(side),
                                                            int(side), 32, int(side * 4), SDL_PIXELFORMAT_RGBA32);
  if (!surface) {
    err_line(std::string("Window icon not set: ") + SDL_GetError());
    return;
  }
  SDL_SetWindowIcon(window, surface);
  SDL_FreeSurface(surface);
}

}  // namespace

WindowGpu::WindowGpu(WindowGpu&& other) noexcept
    : window(std::exchange(other.window, nullptr)),
      instance(std::move(other.instance)),
      surface(std::exchange(other.surface, VK_NULL_HANDLE)),
      gpu(std::move(other.gpu)),
      presenter(std::move(other.presenter)),
      ui(std::move(other.ui)),
      xr(std::move(other.xr)),
      vr_status(std::move(other.vr_status)) {}

WindowGpu::~WindowGpu() {
  // The presenter goes first: its present thread uses the queue, which the
  // device's wait needs to itself.
  presenter.reset();
  if (gpu.device) vkDeviceWaitIdle(gpu.device->handle);
  ui.reset();
  xr.reset();
  gpu = render::GpuContext{};
  if (surface && instance) vkDestroySurfaceKHR(instance->handle, surface, nullptr);
  instance.reset();
  if (window) SDL_DestroyWindow(window);
}

void translate_renderer_shaders_ahead() {
  render::translate_ahead(render::ui_shader_texts());
  render::translate_ahead(render::scene_shader_texts());
  render::translate_ahead(render::post_shader_texts());
}

VkExtent2D window_pixels(SDL_Window* window) {
  int w = 0, h = 0;
  SDL_Vulkan_GetDrawableSize(window, &w, &h);
  return VkExtent2D{uint32_t(std::max(w, 0)), uint32_t(std::max(h, 0))};
}

std::expected<std::unique_ptr<WindowGpu>, render::AppError> start_window(const WindowSettings& settings) {
  auto made = std::make_unique<WindowGpu>();
  // The loader before the window: a window for Vulkan cannot be made without
  // one, and a machine without Vulkan is told so rather than about windows.
  if (auto loaded = render::load_vulkan_loader(); !loaded) return std::unexpected(render::AppError::from(loaded.error()));
  Uint32 flags = SDL_WINDOW_VULKAN | SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (settings.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  // The editor draws its own title bar and resize zones.
  if (settings.editor && !settings.player) flags |= SDL_WINDOW_BORDERLESS;
  // Files dropped on the editor's window go with the agent's next message.
  if (settings.editor) SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
  const ui::WindowSize size =
      ui::fit_window_size({int(std::min<uint32_t>(settings.width, 16384)), int(std::min<uint32_t>(settings.height, 16384))},
                          {}, ui::usable_display_size());
  made->window =
      SDL_CreateWindow(settings.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, size.width, size.height, flags);
  if (!made->window) {
    const std::string why = SDL_GetError();
    // The window layer refuses a window when Vulkan has no driver behind it;
    // the instance says that in Vulkan's words.
    if (auto bare = render::create_instance(render::InstanceRequest{}); !bare)
      return std::unexpected(render::AppError::from(bare.error()));
    return std::unexpected(window_error(why));
  }
  set_icon(made->window, settings.icon);
  // The headset's runtime comes before the Vulkan instance, which enables
  // what the runtime asks of it; none of its failures ends the start.
  if (settings.vr) {
    made->vr_status = "No headset";
    if (Result<engine::XrRuntime> runtime = engine::bring_up_xr(engine::loader_xr_functions()))
      made->xr = std::move(*runtime);
    else
      err_line(std::string(engine::kVrUnavailable) + runtime.error().message);
  }
  unsigned count = 0;
  if (!SDL_Vulkan_GetInstanceExtensions(made->window, &count, nullptr))
    return std::unexpected(window_error("retrieving the window or display handle has failed"));
  std::vector<const char*> names(count);
  SDL_Vulkan_GetInstanceExtensions(made->window, &count, names.data());
  render::InstanceRequest request;
  for (const char* n : names) request.window_extensions.emplace_back(n);
  if (made->xr) request.headset_extensions = made->xr->vulkan_instance_extensions;
  auto instance = render::create_instance(request);
  if (!instance) return std::unexpected(render::AppError::from(instance.error()));
  made->instance = std::move(*instance);
  if (!SDL_Vulkan_CreateSurface(made->window, made->instance->handle, &made->surface)) {
    made->surface = VK_NULL_HANDLE;
    return std::unexpected(window_error("creating the surface has failed"));
  }
  render::GpuRequest gpu_request;
  gpu_request.surface = made->surface;
  if (made->xr) {
    // Only the GPU the runtime names will do, with its device extensions.
    if (Result<engine::XrRequirement> need = engine::xr_vulkan_requirement(*made->xr, made->instance->handle)) {
      gpu_request.pinned = need->physical_device;
      gpu_request.required_extensions.insert(need->device_extensions.begin(), need->device_extensions.end());
    } else {
      err_line(std::string(engine::kVrUnavailable) + need.error().message);
      made->xr.reset();
    }
  }
  auto gpu = render::GpuContext::create(made->instance, gpu_request);
  if (!gpu) return std::unexpected(render::AppError::from(gpu.error()));
  made->gpu = std::move(*gpu);
  auto presenter =
      make_window_presenter(made->gpu, made->window, made->surface, window_pixels(made->window), settings.vsync);
  if (!presenter) return std::unexpected(render::AppError::from(presenter.error()));
  made->presenter = std::move(*presenter);
  const render::GpuInfo quality =
      render::pick_quality(render::gather_hardware_info(made->gpu.summary), settings.quality, settings.msaa);
  render::set_gpu_info(quality);
  engine::publish_view_scale(quality.view_scale);
  return made;
}

}  // namespace hv::shell

#include "shell/app/window_presenter.h"

// The window system's own headers bring the X macros (None, Status, Bool);
// this file compiles on its own.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include "platform/os/output.h"

namespace hv::shell {

namespace {

// The shared-memory presenter where the window and its server allow it;
// none otherwise.
std::unique_ptr<render::Presenter> shared_memory_presenter(const render::GpuContext& gpu, SDL_Window* window,
                                                           VkExtent2D size, bool vsync) {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (gpu.summary.kind != render::GpuKind::Cpu) return nullptr;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
  const char* display = DisplayString(info.info.x11.display);
  auto shown = render::SharedMemoryWindow::open(display ? display : "", uint32_t(info.info.x11.window));
  auto presenter = shown ? render::create_shared_memory_presenter(gpu, std::move(*shown), size, vsync)
                         : std::unexpected(shown.error());
  if (presenter) return std::move(*presenter);
  // Slower, so said once, with why.
  err_line("Frames go through the swapchain: " + presenter.error().text);
  return nullptr;
#else
  (void)gpu, (void)window, (void)size, (void)vsync;
  return nullptr;
#endif
}

}  // namespace

render::RenderResult<std::unique_ptr<render::Presenter>> make_window_presenter(const render::GpuContext& gpu,
                                                                               SDL_Window* window,
                                                                               VkSurfaceKHR surface, VkExtent2D size,
                                                                               bool vsync) {
  // A server that cannot take shared memory (one across the network) still
  // gets the frames, through the swapchain.
  if (auto shared = shared_memory_presenter(gpu, window, size, vsync)) return shared;
  return render::create_swapchain(gpu, surface, size, vsync);
}

}  // namespace hv::shell

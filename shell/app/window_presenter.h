#pragma once
// How the window's frames reach the screen. The CPU device's swapchain
// writes each frame down the X server's socket inside its present, holding
// the queue; in an X11 window whose server takes shared memory the frames
// are shown from it instead. Everything else gets the swapchain.

#include <memory>

#include "render/gpu/gpu_context.h"
#include "render/present/presenter.h"

struct SDL_Window;

namespace hv::shell {

render::RenderResult<std::unique_ptr<render::Presenter>> make_window_presenter(const render::GpuContext& gpu,
                                                                               SDL_Window* window,
                                                                               VkSurfaceKHR surface, VkExtent2D size,
                                                                               bool vsync);

}  // namespace hv::shell

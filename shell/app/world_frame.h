#pragma once
// A world frame's presentation as the window makes it: the frame with the
// window's UI over it (and the game view when game-only pictures are due),
// then each UI's frame ended in its renderer. The toolkit sends many images
// only once, so a UI whose picture was not drawn (a minimised window, an
// out-of-date swapchain, no game-view target) keeps its texture updates for
// the next frame that draws it; its frees apply either way.

#include <optional>

#include "render/present/frame.h"
#include "ui/kit/response.h"

namespace hv::shell {

// The window's pixels that an area given in points touches, within the
// window: where the world shows between the editor's panels.
VkRect2D world_pixels(const ui::Rect& area, VkExtent2D window, float pixels_per_point);

// `in` names the renderers; its UI layers read `ui` and `game_ui`. After an
// error the outputs' updates and frees are dropped.
render::RenderResult<std::optional<render::FrameTimes>> present_world_frame(render::Presenter& presenter,
                                                                            VkExtent2D window,
                                                                            render::PresentInputs in,
                                                                            render::UiOutput& ui,
                                                                            render::UiOutput* game_ui);

}  // namespace hv::shell

/*
 * Converts a panel's area from points to window pixels, and presents a world frame with its UI
 * layers. present_world_frame points the input's layers at the caller's outputs and presents, then
 * passes each output through end_ui_frame. That step tells the renderer, if there is one, whether
 * the picture was drawn, and empties the texture lists so the same updates are not handed over
 * twice.
 */
#include "shell/app/world_frame.h"

#include <algorithm>
#include <cmath>

namespace hv::shell {

VkRect2D world_pixels(const ui::Rect& area, VkExtent2D window, float pixels_per_point) {
  // Minimum edges round down and maximum edges up, so partly covered pixels count: at 1.5 pixels
  // per point, 10.5 points is 15.75 pixels, giving 15 or 16. The clamp precedes the cast because a
  // negative double has no defined uint32_t value.
  const auto edge = [&](float points, bool up, uint32_t limit) {
    const double pixels = double(points) * pixels_per_point;
    const double whole = up ? std::ceil(pixels) : std::floor(pixels);
    return uint32_t(std::clamp(whole, 0.0, double(limit)));
  };
  const uint32_t x0 = edge(area.min.x, false, window.width), y0 = edge(area.min.y, false, window.height);
  // An area whose maximum lies below its minimum gets zero size; otherwise the unsigned
  // subtraction would wrap.
  const uint32_t x1 = std::max(edge(area.max.x, true, window.width), x0);
  const uint32_t y1 = std::max(edge(area.max.y, true, window.height), y0);
  return VkRect2D{{int32_t(x0), int32_t(y0)}, {x1 - x0, y1 - y0}};
}

namespace {

void end_ui_frame(render::UiRenderer* renderer, render::UiOutput& output, bool drawn) {
  if (renderer) renderer->end_frame(output, drawn);
  output.textures.clear();
  output.freed.clear();
}

}  // namespace

render::RenderResult<std::optional<render::FrameTimes>> present_world_frame(render::Presenter& presenter,
                                                                            VkExtent2D window,
                                                                            render::PresentInputs in,
                                                                            render::UiOutput& ui,
                                                                            render::UiOutput* game_ui) {
  in.ui.output = &ui;
  if (in.game_view) in.game_view->ui.output = game_ui;
  auto presented = render::present_frame(presenter, window, in);
  if (!presented) {
    end_ui_frame(nullptr, ui, false);
    if (game_ui) end_ui_frame(nullptr, *game_ui, false);
    return presented;
  }
  const bool drawn = presented->has_value();
  end_ui_frame(in.ui.renderer, ui, drawn);
  if (game_ui) {
    render::UiRenderer* game_renderer = in.game_view ? in.game_view->ui.renderer : nullptr;
    end_ui_frame(game_renderer, *game_ui, drawn && in.game_view && render::draws_game_view(*in.game_view));
  }
  return presented;
}

}  // namespace hv::shell

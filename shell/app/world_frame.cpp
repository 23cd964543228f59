#include "shell/app/world_frame.h"

namespace hv::shell {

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

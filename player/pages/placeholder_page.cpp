/*
 * Stacks a title and a muted line in a padded frame. Closing the frame yields the rectangle, so
 * both labels have to be laid out before it.
 */
#include "player/pages/placeholder_page.h"

#include "player/hearth/inset_frame.h"
#include "player/hearth/launcher_palette.h"
#include "player/hearth/launcher_text.h"

namespace hv::player {

ui::Rect placeholder_page(std::string_view title, std::string_view text) {
  const LauncherPalette& p = launcher_palette(visuals_are_dark());
  InsetFrame frame({24, 16, 24, 16}, std::nullopt, 8.0f);
  text_label(styled_text(title, 20, 2, p.ink));
  text_label(styled_text(text, 13, 0, p.ink_muted));
  return frame.close();
}

}  // namespace hv::player

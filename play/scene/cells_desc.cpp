/*
 * Maps each JSON key of the `cells` block to its CellsDesc field through one form, built on the
 * first call.
 */
#include "play/scene/cells_desc.h"

namespace hv::play {

json::Form<CellsDesc> json_form(json::Tag<CellsDesc>) {
  static const auto form = json::record<CellsDesc>("CellsDesc", {
      {"size", &CellsDesc::size},
      {"load", &CellsDesc::load},
      {"unload", &CellsDesc::unload},
      {"budget_ms", &CellsDesc::budget_ms},
      {"dir", &CellsDesc::dir},
  });
  return form;
}

}  // namespace hv::play

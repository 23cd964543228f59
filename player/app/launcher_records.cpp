/*
 * Sorts a width by falling bounds: 1100 is Wide, 1099 is Medium.
 */
#include "player/app/launcher_records.h"

namespace hv::player {

LayoutClass layout_class(float width) {
  if (width >= 1100) return LayoutClass::Wide;
  if (width >= 700) return LayoutClass::Medium;
  return LayoutClass::Narrow;
}

}  // namespace hv::player

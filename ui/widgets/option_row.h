#pragma once
// One entry of the kit's option menus: a check mark or icon, a label, a
// detail on the right and a chevron for an entry that opens a submenu.

#include <string>

#include "ui/kit/response.h"

namespace hv::ui {

struct OptionRow {
  std::string label;
  std::string detail;  // empty: none
  std::string glyph;
  IconStyle style = IconStyle::None;  // any other style draws the outlined glyph
  bool submenu = false;
  bool ticked = false;  // the check mark takes the icon's place
  bool enabled = true;
};

// A 240 x 30 row; the caller acts on its click.
Response option_row(const OptionRow& row);

}  // namespace hv::ui

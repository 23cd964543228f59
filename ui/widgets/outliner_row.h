#pragma once
// One row of the scene outliner: nesting guides, chevron, icon, name, a
// short right-hand text, the agent-review mark and the eye that shows or
// hides the entity. The caller decides what every interaction does.

#include <cstdint>
#include <optional>
#include <string>

#include "ui/kit/response.h"

namespace hv::ui {

struct OutlinerRow {
  std::string name;
  std::string suffix;
  unsigned depth = 0;
  std::string icon;
  Rgba icon_colour;
  // `A`: added by the agent; any other character: changed by it.
  std::optional<char32_t> mark;
  uint8_t expand = 2;  // 0 collapsed, 1 expanded, 2 no children
  bool selected = false;
  bool visible = true;
};

struct OutlinerRowResponse {
  Response response;
  bool clicked = false;
  bool context_clicked = false;
  bool visibility_clicked = false;
};

OutlinerRowResponse outliner_row(const OutlinerRow& row);

}  // namespace hv::ui

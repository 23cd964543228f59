#pragma once
// Two small widgets of the agent panel: the chip of an item that travels
// with the next message, and a clickable text for secondary actions.

#include <string>
#include <string_view>

#include "ui/kit/response.h"

namespace hv::ui {

struct ChipIcon {
  std::string glyph;
  IconStyle style = IconStyle::None;  // Filled and Outlined both draw the outlined face
};

struct ChipResponse {
  Response response;
  bool removed = false;
};

ChipResponse attachment_chip(const ChipIcon& icon, std::string_view label, std::string_view detail, bool removable);

// Text at 12 points that takes clicks; no underline, no hover colour.
Response link_button(std::string_view text);

}  // namespace hv::ui

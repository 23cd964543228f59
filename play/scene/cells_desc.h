#pragma once
// A scene's `cells` block. A block that is present has every value: keys
// left out take the defaults below, and null is refused.

#include <string>

#include "json/read/form.h"

namespace hv::play {

// The world cut into square cells whose entities live in cell files.
struct CellsDesc {
  float size = 128;       // metres per cell side
  float load = 384;       // a cell loads within this distance of its nearest edge
  float unload = 448;     // and leaves beyond this one
  float budget_ms = 2;    // milliseconds per tick for applying cells
  std::string dir = "cells";  // project folder of the cell files, as written
  bool operator==(const CellsDesc&) const = default;
};

json::Form<CellsDesc> json_form(json::Tag<CellsDesc>);

}  // namespace hv::play

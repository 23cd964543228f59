#pragma once
// export.json: what an exported game keeps beside its program copy.

#include <cstdint>
#include <string>
#include <string_view>

#include "json/read/form.h"
#include "platform/core/result.h"

namespace hv::play {

struct ExportInfo {
  std::string game;  // the game folder, relative to the program's folder
  std::string name;
  std::string engine_version;
  std::uint64_t exported_at = 0;
};

json::Form<ExportInfo> json_form(json::Tag<ExportInfo>);

// Reads export.json's text; errors end with " at line L column C".
Result<ExportInfo> parse_export_info(std::string_view text);

}  // namespace hv::play

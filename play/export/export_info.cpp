#include "play/export/export_info.h"

#include "json/read/read.h"

namespace hv::play {

json::Form<ExportInfo> json_form(json::Tag<ExportInfo>) {
  static const auto form = json::record<ExportInfo>(
      "ExportInfo", {
                        {"game", &ExportInfo::game, json::required},
                        {"name", &ExportInfo::name, json::required},
                        {"engine_version", &ExportInfo::engine_version, json::required},
                        {"exported_at", &ExportInfo::exported_at, json::required},
                    },
      {.declaration_order = true});
  return form;
}

Result<ExportInfo> parse_export_info(std::string_view text) { return json::read_text<ExportInfo>(text); }

}  // namespace hv::play

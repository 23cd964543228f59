/*
 * Ties the JSON key `radius` to its field, through one form built on first use.
 */
#include "engine/terrain/streaming_desc.h"

namespace hv::engine {

json::Form<StreamingDesc> json_form(json::Tag<StreamingDesc>) {
  static const auto form = json::record<StreamingDesc>("StreamingDesc", {
      {"radius", &StreamingDesc::radius},
  });
  return form;
}

}  // namespace hv::engine

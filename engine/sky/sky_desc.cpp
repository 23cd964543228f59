/*
 * Ties the keys of a scene's `sky` block to SkyDesc's members, through a form built once, on the
 * first call.
 */
#include "engine/sky/sky_desc.h"

namespace hv::engine {

json::Form<SkyDesc> json_form(json::Tag<SkyDesc>) {
  static const auto form = json::record<SkyDesc>("SkyDesc", {
      {"time", &SkyDesc::time},
      {"day_minutes", &SkyDesc::day_minutes},
      {"latitude", &SkyDesc::latitude},
      {"day_of_year", &SkyDesc::day_of_year},
      {"paused", &SkyDesc::paused},
      {"weather", &SkyDesc::weather},
  });
  return form;
}

}  // namespace hv::engine

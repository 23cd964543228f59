/*
 * Converts buses to names and back, for messages and for JSON.
 */
#include "audio/engine/bus.h"

#include "json/read/read.h"
#include "platform/text/quote.h"

namespace hv::audio {

const char* bus_name(Bus bus) {
  switch (bus) {
    case Bus::Music: return "music";
    case Bus::Sfx: return "sfx";
    case Bus::Voice: return "voice";
    case Bus::Ui: return "ui";
  }
  return "sfx";
}

Result<Bus> bus_from_name(std::string_view name) {
  // Compares against `bus_name`, so both directions share one spelling. The JSON table below and
  // the error text list the names again and must be kept in step.
  for (Bus b : kAllBuses) {
    if (name == bus_name(b)) return b;
  }
  return fail("no bus " + quote(name) + "; the buses are music, sfx, voice and ui");
}

json::Form<Bus> json_form(json::Tag<Bus>) {
  static const auto form =
      json::unit_enum<Bus>("Bus", {{"music", Bus::Music}, {"sfx", Bus::Sfx}, {"voice", Bus::Voice}, {"ui", Bus::Ui}});
  return form;
}

}  // namespace hv::audio

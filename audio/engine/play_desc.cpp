/*
 * Reads play options from JSON in two steps: `read_play_desc` keeps absent keys as empty
 * optionals, and `play_options` then fills in defaults and bounds.
 */
#include "audio/engine/play_desc.h"

#include "audio/forms/all_fields.h"
#include "json/read/read.h"

namespace hv::audio {

json::Form<PlayDesc> json_form(json::Tag<PlayDesc>) {
  // The order here is also the order of the array form, and the 6 has to match the number of
  // fields.
  static const auto form = all_fields(json::record<PlayDesc>("PlayDesc", {
                                                                             {"volume", &PlayDesc::volume},
                                                                             {"pitch", &PlayDesc::pitch},
                                                                             {"loop", &PlayDesc::loop},
                                                                             {"position", &PlayDesc::position},
                                                                             {"max_distance", &PlayDesc::max_distance},
                                                                             {"bus", &PlayDesc::bus},
                                                                         }),
                                      6);
  return form;
}

Result<PlayDesc> read_play_desc(const json::Value& options) {
  if (options.is_null()) return PlayDesc{};
  return json::read<PlayDesc>(options);
}

PlayOptions play_options(const PlayDesc& d) {
  PlayOptions o;
  // NaN fails the comparison and so ends up as 0, like a negative volume.
  o.volume = d.volume ? (*d.volume > 0 ? *d.volume : 0.0f) : 1.0f;
  // Not bounded here; `voice_settings` limits the rate later.
  o.pitch = d.pitch.value_or(1.0f);
  o.loop = d.loop.value_or(false);
  if (d.position) {
    o.positioned = true;
    o.position = {(*d.position)[0], (*d.position)[1], (*d.position)[2]};
  }
  // NaN falls to 0.1 in the same way. `voice_settings` later raises anything under 0.2 to 0.2.
  o.max_distance = d.max_distance ? (*d.max_distance > 0.1f ? *d.max_distance : 0.1f) : 30.0f;
  o.bus = d.bus.value_or(Bus::Sfx);
  return o;
}

}  // namespace hv::audio

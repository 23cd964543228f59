#include "audio/synth/synth_desc.h"

#include "audio/forms/all_fields.h"
#include "json/read/read.h"

namespace hv::audio {

json::Form<Wave> json_form(json::Tag<Wave>) {
  static const auto form = json::unit_enum<Wave>("Wave", {{"sine", Wave::Sine},
                                                          {"square", Wave::Square},
                                                          {"saw", Wave::Saw},
                                                          {"triangle", Wave::Triangle},
                                                          {"noise", Wave::Noise}});
  return form;
}

json::Form<Layer> json_form(json::Tag<Layer>) {
  static const auto form = all_fields(json::record<Layer>("Layer", {
                                                                       {"wave", &Layer::wave},
                                                                       {"freq", &Layer::freq},
                                                                       {"freq_end", &Layer::freq_end},
                                                                       {"duration", &Layer::duration},
                                                                       {"delay", &Layer::delay},
                                                                       {"attack", &Layer::attack},
                                                                       {"decay", &Layer::decay},
                                                                       {"sustain", &Layer::sustain},
                                                                       {"release", &Layer::release},
                                                                       {"vibrato_hz", &Layer::vibrato_hz},
                                                                       {"vibrato_depth", &Layer::vibrato_depth},
                                                                       {"volume", &Layer::volume},
                                                                   }),
                                      12);
  return form;
}

json::Form<SynthDesc> json_form(json::Tag<SynthDesc>) {
  static const auto form = all_fields(json::record<SynthDesc>("SynthDesc", {
                                                                               {"duration", &SynthDesc::duration},
                                                                               {"volume", &SynthDesc::volume},
                                                                               {"layers", &SynthDesc::layers},
                                                                               {"wave", &SynthDesc::wave},
                                                                               {"freq", &SynthDesc::freq},
                                                                               {"freq_end", &SynthDesc::freq_end},
                                                                               {"delay", &SynthDesc::delay},
                                                                               {"attack", &SynthDesc::attack},
                                                                               {"decay", &SynthDesc::decay},
                                                                               {"sustain", &SynthDesc::sustain},
                                                                               {"release", &SynthDesc::release},
                                                                               {"vibrato_hz", &SynthDesc::vibrato_hz},
                                                                               {"vibrato_depth", &SynthDesc::vibrato_depth},
                                                                           }),
                                      13);
  return form;
}

Result<SynthDesc> SynthDesc::from_text(std::string_view text) { return json::read_text<SynthDesc>(text); }

Result<SynthDesc> read_synth_desc(const json::Value& value) { return json::read<SynthDesc>(value); }

}  // namespace hv::audio

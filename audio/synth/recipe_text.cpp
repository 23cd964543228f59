/*
 * Support for finishing generator output: self_checked() sends the object through the text writer
 * and the synth parser, drops the parsed result and returns the original object, so callers
 * receive JSON rather than a SynthDesc.
 */
#include "audio/synth/recipe_text.h"

#include <algorithm>

#include "audio/synth/validate.h"
#include "json/text/writer.h"

namespace hv::audio {


float clamp_pitch(float hz) {
  if (hz < 20) hz = 20;
  if (hz > 20000) hz = 20000;
  return hz;
}

std::string join_names(std::span<const char* const> names) {
  std::string out;
  for (const char* n : names) {
    if (!out.empty()) out += ", ";
    out += n;
  }
  return out;
}

Result<json::Value> self_checked(json::Value description) {
  Result<SynthDesc> back = parse_synth_desc(json::to_text(description));
  if (!back) return std::unexpected(back.error());
  return description;
}

}  // namespace hv::audio

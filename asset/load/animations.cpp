/*
 * Turns each animation of the document into an AnimClip on the model. Keys come through the
 * accessor reader; a channel that cannot be used is left out, in some cases with a warning, and
 * the clip is still added, even with no channels. The duration is worked out last, from the
 * channels that were kept.
 */
#include <cmath>

#include "asset/load/stages.h"

namespace hv::asset::gltf {

void import_animations(const Document& doc, const AccessorReader& reader, ImportedModel& model) {
  for (std::size_t a = 0; a < doc.animations.size(); ++a) {
    const Animation& anim = doc.animations[a];
    AnimClip clip;
    clip.name = anim.name ? *anim.name : "animation " + std::to_string(a);
    for (const Channel& ch : anim.channels) {
      const AnimationSampler& sampler = anim.samplers[ch.sampler];
      if (ch.path == TargetPath::Weights) {
        if (reader.morph_weights_readable(sampler.output)) {
          model.warnings.push_back("animation " + clip.name + " has morph weight channels, skipped");
        }
        continue;
      }
      // Unreadable times become an empty list, which the count check below turns into a warning;
      // unreadable values skip the channel without one.
      std::vector<float> times = reader.scalars(sampler.input).value_or(std::vector<float>{});
      std::optional<std::vector<Vec4>> values =
          ch.path == TargetPath::Rotation ? reader.rotations(sampler.output) : reader.vec3_keys(sampler.output);
      if (!values) continue;
      // A cubic spline key holds three values (in-tangent, value, out-tangent), so 4 keys need 12
      // values there and 4 in the other modes.
      const std::size_t per_key = sampler.interpolation == Interpolation::CubicSpline ? 3 : 1;
      if (times.empty() || values->size() != times.size() * per_key) {
        model.warnings.push_back("animation " + clip.name + " has a channel with " + std::to_string(times.size()) +
                                 " keys and " + std::to_string(values->size()) + " values, skipped");
        continue;
      }
      // A channel aimed at no node (allowed for extensions) drives nothing.
      if (!ch.node) continue;
      AnimChannel out;
      out.times = std::move(times);
      out.values = std::move(*values);
      out.node = *ch.node;
      out.path = ch.path == TargetPath::Translation ? ChannelPath::Translation
                 : ch.path == TargetPath::Rotation  ? ChannelPath::Rotation
                                                    : ChannelPath::Scale;
      out.interpolation = sampler.interpolation;
      clip.channels.push_back(std::move(out));
    }
    for (const AnimChannel& ch : clip.channels) {
      // Channels without times were dropped above, so back() has an element to return. A NaN time
      // must not reach the duration.
      const float last = ch.times.back();
      if (!std::isnan(last)) clip.duration = std::max(clip.duration, last);
    }
    model.clips.push_back(std::move(clip));
  }
}

}  // namespace hv::asset::gltf

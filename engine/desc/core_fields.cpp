#include "engine/desc/core_fields.h"

#include <algorithm>
#include <vector>

#include "engine/desc/color_form.h"
#include "engine/desc/light_form.h"
#include "engine/desc/number_forms.h"
#include "engine/desc/scale_form.h"

namespace hv::engine {

std::span<const CoreField> core_fields() {
  // 32-bit defaults are written as the writer gives them: widened to doubles.
  static const std::vector<CoreField> fields = [] {
    const json::Value none;
    return std::vector<CoreField>{
        {{"name", &EntityDesc::name}, none, none},
        {{"mesh", &EntityDesc::mesh}, none, none},
        {{"position", &EntityDesc::position, triple_form()}, none, none},
        {{"rotation", &EntityDesc::rotation, triple_form()},
         json::Value::array({json::Value(0.0f), json::Value(0.0f), json::Value(0.0f)}), none},
        {{"scale", &EntityDesc::scale, scale_form()}, json::Value(1.0f), none},
        {{"color", &EntityDesc::color, color_form()}, none, none},
        {{"emissive", &EntityDesc::emissive, f32_form()}, json::Value(0.0f), none},
        {{"roughness", &EntityDesc::roughness, f32_form()}, json::Value(0.6f), none},
        {{"metallic", &EntityDesc::metallic, f32_form()}, json::Value(0.0f), none},
        {{"sway", &EntityDesc::sway, f32_form()}, none, json::Value(0)},
        {{"material", &EntityDesc::material}, none, json::Value("mesh")},
        {{"visible", &EntityDesc::visible}, json::Value(true), none},
        {{"tag", &EntityDesc::tag}, json::Value(0u), none},
        {{"body", &EntityDesc::body}, none, json::Value("none")},
        {{"shape", &EntityDesc::shape}, none, none},
        {{"mass", &EntityDesc::mass, f32_form()}, none, none},
        {{"friction", &EntityDesc::friction, f32_form()}, none, none},
        {{"bounce", &EntityDesc::bounce, f32_form()}, none, none},
        {{"sensor", &EntityDesc::sensor}, none, json::Value(false)},
        {{"lock_rotation", &EntityDesc::lock_rotation}, none, json::Value(false)},
        {{"light", &EntityDesc::light}, none, json::Value(false)},
    };
  }();
  return fields;
}

bool is_core_field(std::string_view key) {
  const std::span<const CoreField> fields = core_fields();
  return std::any_of(fields.begin(), fields.end(), [&](const CoreField& f) { return f.key() == key; });
}

}  // namespace hv::engine

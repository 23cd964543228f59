#include "engine/desc/component_forms.h"

#include "engine/desc/block_read.h"
#include "engine/desc/number_forms.h"

namespace hv::engine {
namespace {

// A text field that is written only when it is not empty (an attachment's
// `bone`); it reads like any string, so null stays a type error.
class OmitEmptyText final : public json::FormBase {
 public:
  OmitEmptyText() : FormBase("a string") {}
  bool read(const json::Value& in, void* out, json::ReadContext& cx) const override {
    return json::string().base()->read(in, out, cx);
  }
  bool read_text(json::TextReader& in, void* out, json::ReadContext& cx) const override {
    return json::string().base()->read_text(in, out, cx);
  }
  json::Value write(const void* in) const override { return json::Value(*static_cast<const std::string*>(in)); }
  bool absent(const void* in) const override { return static_cast<const std::string*>(in)->empty(); }
};

json::Form<std::string> omit_empty_text() {
  static const OmitEmptyText form;
  return json::Form<std::string>(&form);
}

}  // namespace

json::Form<EffectEntry> json_form(json::Tag<EffectEntry>) {
  static const auto form = json::record<EffectEntry>("EffectEntry", {
      {"name", &EffectEntry::name, json::required},
      {"left", &EffectEntry::left},
      {"stacks", &EffectEntry::stacks},
  });
  return form;
}

json::Form<FollowDesc> json_form(json::Tag<FollowDesc>) {
  static const auto form = json::record<FollowDesc>("FollowDesc", {
      {"follow", &FollowDesc::follow, json::required},
      {"distance", &FollowDesc::distance, f32_form()},
  });
  return form;
}

json::Form<TargetDesc> json_form(json::Tag<TargetDesc>) {
  static const auto form =
      json::untagged<TargetDesc>("TargetDesc", {triple_form().base(), json::form_of<FollowDesc>().base()});
  return form;
}

json::Form<NavField> json_form(json::Tag<NavField>) {
  static const auto form = json::record<NavField>("NavField", {
      {"speed", &NavField::speed, f32_form()},
      {"accel", &NavField::accel, f32_form()},
      {"radius", &NavField::radius, f32_form()},
      {"turn", &NavField::turn, f32_form()},
      {"target", &NavField::target},
  });
  return form;
}

json::Form<AiFull> json_form(json::Tag<AiFull>) {
  static const auto form = json::record<AiFull>("AiFull", {
      {"def", &AiFull::def, json::required},
      {"state", &AiFull::state},
      {"time", &AiFull::time, f32_form()},
      {"patrol", &AiFull::patrol},
      {"target", &AiFull::target},
  });
  return form;
}

json::Form<AiField> json_form(json::Tag<AiField>) {
  static const auto form = json::untagged<AiField>("AiField");
  return form;
}

json::Form<FadeField> json_form(json::Tag<FadeField>) {
  static const auto form = json::record<FadeField>("FadeField", {
      {"from", &FadeField::from, json::required},
      {"phase", &FadeField::phase, json::required},
      {"total", &FadeField::total, f32_form(), json::required},
      {"left", &FadeField::left, f32_form(), json::required},
  });
  return form;
}

json::Form<AnimFull> json_form(json::Tag<AnimFull>) {
  static const auto form = json::record<AnimFull>("AnimFull", {
      {"def", &AnimFull::def, json::required},
      {"state", &AnimFull::state},
      {"phase", &AnimFull::phase},
      {"params", &AnimFull::params},
      {"fade", &AnimFull::fade},
  });
  return form;
}

json::Form<AnimField> json_form(json::Tag<AnimField>) {
  static const auto form = json::untagged<AnimField>("AnimField");
  return form;
}

json::Form<MotionFull> json_form(json::Tag<MotionFull>) {
  static const auto form = json::record<MotionFull>("MotionFull", {
      {"clip", &MotionFull::clip, json::required},
      {"speed", &MotionFull::speed, f32_form()},
      {"time", &MotionFull::time, f32_form()},
  });
  return form;
}

json::Form<MotionField> json_form(json::Tag<MotionField>) {
  static const auto form = json::untagged<MotionField>("MotionField");
  return form;
}

json::Form<AttachField> json_form(json::Tag<AttachField>) {
  static const auto form = json::record<AttachField>("AttachField", {
      {"to", &AttachField::to, json::required},
      {"bone", &AttachField::bone, omit_empty_text()},
      {"offset", &AttachField::offset, triple_form()},
      {"rotation", &AttachField::rotation, triple_form()},
  });
  return form;
}

// ---- readers ----

Result<std::optional<NavField>> nav_field_from_value(const json::Value& value) { return read_block<NavField>(value); }
Result<std::optional<AttachField>> attach_field_from_value(const json::Value& value) {
  return read_block<AttachField>(value);
}

// ---- writers ----

json::Value nav_field_to_value(const NavField& nav) { return json::to_value(nav); }
json::Value attach_field_to_value(const AttachField& attach) { return json::to_value(attach); }
json::Value ai_field_to_value(const AiField& ai) { return json::to_value(ai); }
json::Value anim_field_to_value(const AnimField& anim) { return json::to_value(anim); }
json::Value motion_field_to_value(const MotionField& motion) { return json::to_value(motion); }

}  // namespace hv::engine

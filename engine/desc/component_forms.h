#pragma once
// Layer 1 of the engine (the world model): descriptions, component blocks and
// their JSON forms.
//
// JSON forms of the component blocks of an entity description (effects,
// nav with its target, ai, anim with its fade, motion, attach), and the
// named readers and writers of the blocks. Records read from an object or a
// positional array; the two-form blocks try the name first, then the full
// record, and refuse with "data did not match any variant of untagged enum
// <Name>" whatever went wrong inside.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/world/component_fields.h"
#include "json/read/form.h"
#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::engine {

json::Form<EffectEntry> json_form(json::Tag<EffectEntry>);
json::Form<FollowDesc> json_form(json::Tag<FollowDesc>);
json::Form<TargetDesc> json_form(json::Tag<TargetDesc>);
json::Form<NavField> json_form(json::Tag<NavField>);
json::Form<AiFull> json_form(json::Tag<AiFull>);
json::Form<AiField> json_form(json::Tag<AiField>);
json::Form<FadeField> json_form(json::Tag<FadeField>);
json::Form<AnimFull> json_form(json::Tag<AnimFull>);
json::Form<AnimField> json_form(json::Tag<AnimField>);
json::Form<MotionFull> json_form(json::Tag<MotionFull>);
json::Form<MotionField> json_form(json::Tag<MotionField>);
json::Form<AttachField> json_form(json::Tag<AttachField>);

// Readers of the blocks that an entity may carry alone; null reads as not
// given.
Result<std::optional<NavField>> nav_field_from_value(const json::Value& value);
Result<std::optional<AttachField>> attach_field_from_value(const json::Value& value);

// Writers: the short form of a choice as its name, the full form as an
// object; optional fields that are absent are left out.
json::Value nav_field_to_value(const NavField& nav);
json::Value attach_field_to_value(const AttachField& attach);
json::Value ai_field_to_value(const AiField& ai);
json::Value anim_field_to_value(const AnimField& anim);
json::Value motion_field_to_value(const MotionField& motion);

}  // namespace hv::engine

#pragma once
// The JSON forms of AI definitions: records read strictly (unknown and
// repeated keys refused, the array form with the listed trailing defaults),
// choices written as {"kind": payload} or, without payload, as the kind's
// name alone, and sense targets turned into Target values as they are read.

#include <string_view>

#include "engine/ai/ai_def.h"
#include "json/read/form.h"
#include "platform/core/result.h"

namespace hv::engine {

json::Form<AiDef> json_form(json::Tag<AiDef>);
json::Form<Senses> json_form(json::Tag<Senses>);
json::Form<StateDef> json_form(json::Tag<StateDef>);
json::Form<Transition> json_form(json::Tag<Transition>);
json::Form<Cond> json_form(json::Tag<Cond>);
json::Form<StatTest> json_form(json::Tag<StatTest>);
json::Form<Move> json_form(json::Tag<Move>);
json::Form<Patrol> json_form(json::Tag<Patrol>);
json::Form<Chase> json_form(json::Tag<Chase>);
json::Form<Wander> json_form(json::Tag<Wander>);
json::Form<Act> json_form(json::Tag<Act>);
json::Form<EffectAct> json_form(json::Tag<EffectAct>);
json::Form<StatAct> json_form(json::Tag<StatAct>);
json::Form<EmitAct> json_form(json::Tag<EmitAct>);
json::Form<SoundAct> json_form(json::Tag<SoundAct>);
json::Form<SetAct> json_form(json::Tag<SetAct>);
json::Form<Who> json_form(json::Tag<Who>);
json::Form<PatrolMode> json_form(json::Tag<PatrolMode>);

// `player`, `tag:<whole number>` (an optional plus sign, 0 to 4294967295),
// `name:<name>`, or an entity name; a malformed tag text fails with
// "targets: "<text>" needs a whole number after tag:".
Result<Target> parse_target(std::string_view text);

}  // namespace hv::engine

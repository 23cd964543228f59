/*
 * Turns the JSON text of an animation graph into an AnimDef in two passes. In the first, the
 * json_form overloads describe the shape of each type and the reader fills the structs, with a
 * hand-written form for conditions. In the second, check_anim_def judges what a shape cannot
 * express: names that must exist, parameter kinds and number ranges. Messages grow from the inside
 * out, as each check puts its place in front and load_anim_defs adds the graph's name. Playback
 * leans on the second pass, for instance when it divides by the distance between two blend marks.
 */
#include "engine/anim/anim_def.h"

#include <array>
#include <cmath>
#include <memory>

#include "engine/text/name_list.h"
#include "json/read/messages.h"
#include "json/read/read.h"
#include "json/text/reader.h"
#include "platform/text/quote.h"

namespace hv::engine {
namespace {

// The order is tied to the `case` numbers in read_content and read_content_text: an index here
// selects the alternative there.
constexpr std::array<std::string_view, 4> kConditionNames = {"compare", "is", "trigger", "finished"};

// A condition is an object of exactly one key that names its kind, the
// key's value being the kind's content; the reader's words for the other
// shapes are those of an externally tagged choice.
class ConditionForm final : public json::FormBase {
 public:
  ConditionForm() : FormBase("enum AnimCondition") {}

  bool read(const json::Value& in, void* out, json::ReadContext& cx) const override {
    auto& cond = *static_cast<AnimCondition*>(out);
    if (in.is_string()) {
      // A bare string is an error either way, since every kind needs content. An unknown name gets
      // the unknown-variant message from kind_of, while a known one such as "finished" is told
      // that its content is lacking.
      if (!kind_of(in.as_string(), cx)) return false;
      return cx.fail(json::invalid_type("unit variant", "newtype variant"));
    }
    if (!in.is_object()) return cx.fail(json::invalid_type(json::found(in, cx.dialect), expecting_));
    const auto members = in.members();
    // An empty object and one with two keys both end here, as a condition has exactly one kind.
    if (members.size() != 1) return cx.fail("expected value");
    const std::size_t kind = kind_of(members[0].key.as_string(), cx);
    if (kind == 0) return false;
    return read_content(kind - 1, members[0].value, cond, cx);
  }

  // Reads the same shapes as `read`, but straight from the text, so it finds a wrong number of
  // keys only by looking at the next character. The two must accept the same input.
  bool read_text(json::TextReader& in, void* out, json::ReadContext& cx) const override {
    auto& cond = *static_cast<AnimCondition*>(out);
    const int c = in.peek();
    if (c == '"') {
      json::Scalar s;
      if (!in.read_scalar(s)) return false;
      if (!kind_of(s.text, cx)) {
        // kind_of sees only the name, not the text, so the place of the failure is filled in here.
        cx.failure.pos = in.index();
        return false;
      }
      return in.fail_here(json::invalid_type("unit variant", "newtype variant"));
    }
    if (c != '{') return in.fail_peek("expected value");
    if (!in.begin_object()) return false;
    bool first = true, more = false;
    std::string_view key;
    // Catches the empty object: after `{}` opens, the next character is `}` and not the quote of a
    // key.
    if (in.peek() != '"') return in.fail_peek("expected value");
    if (!in.next_key(first, more, key)) return false;
    const std::size_t kind = kind_of(std::string(key), cx);
    if (kind == 0) {
      cx.failure.pos = in.index();
      return false;
    }
    if (!in.colon()) return false;
    if (!read_content_text(kind - 1, in, cond, cx)) return false;
    // Anything but the closing brace means a second key or stray text. The end of the input (a
    // negative peek) gets a message of its own.
    if (in.peek() != '}') {
      if (in.peek() < 0) return in.fail_here("EOF while parsing an object");
      return in.fail_peek("expected value");
    }
    return in.end_object();
  }

  json::Value write(const void* in) const override {
    const auto& cond = *static_cast<const AnimCondition*>(in);
    json::Value obj = json::Value::object();
    // Exactly one branch applies to each of the four alternatives. There is no fallback: a new
    // alternative without a line here would be written as `{}`, which `read` refuses.
    std::visit(
        [&](const auto& c) {
          using C = std::decay_t<decltype(c)>;
          if constexpr (std::is_same_v<C, Compare>) obj.set("compare", json::to_value(c));
          if constexpr (std::is_same_v<C, IsBool>) obj.set("is", json::to_value(c));
          if constexpr (std::is_same_v<C, TriggerCondition>) obj.set("trigger", c.param);
          if constexpr (std::is_same_v<C, FinishedCondition>) obj.set("finished", c.value);
        },
        cond);
    return obj;
  }

 private:
  // 1 + the kind's index, or 0 after recording the unknown-variant message.
  static std::size_t kind_of(std::string_view name, json::ReadContext& cx) {
    // Indexes are shifted by one so that 0 can mean failure; "compare" gives 1 and "finished"
    // gives 4. Callers subtract the 1 before they pick the content.
    for (std::size_t i = 0; i < kConditionNames.size(); ++i)
      if (kConditionNames[i] == name) return i + 1;
    cx.fail(json::unknown_variant(name, kConditionNames));
    return 0;
  }

  // Reads the content into the alternative it belongs to. The `emplace` comes first, so after a
  // failed read `cond` already holds the new kind and its old value is gone.
  static bool read_content(std::size_t kind, const json::Value& v, AnimCondition& cond, json::ReadContext& cx) {
    switch (kind) {
      case 0: return json::form_of<Compare>().base()->read(v, &cond.emplace<Compare>(), cx);
      case 1: return json::form_of<IsBool>().base()->read(v, &cond.emplace<IsBool>(), cx);
      case 2: return json::string().base()->read(v, &cond.emplace<TriggerCondition>().param, cx);
      // The last kind is the default branch, so a fifth name in kConditionNames would be read as
      // "finished" until it has its own case, here and in read_content_text.
      default: return json::boolean().base()->read(v, &cond.emplace<FinishedCondition>().value, cx);
    }
  }

  static bool read_content_text(std::size_t kind, json::TextReader& in, AnimCondition& cond, json::ReadContext& cx) {
    switch (kind) {
      case 0: return json::form_of<Compare>().base()->read_text(in, &cond.emplace<Compare>(), cx);
      case 1: return json::form_of<IsBool>().base()->read_text(in, &cond.emplace<IsBool>(), cx);
      case 2: return json::string().base()->read_text(in, &cond.emplace<TriggerCondition>().param, cx);
      default: return json::boolean().base()->read_text(in, &cond.emplace<FinishedCondition>().value, cx);
    }
  }
};

std::string state_label(const std::string& name) { return "state " + quote(name); }

// The parameter named `param`, or the unknown-parameter message under `context`.
Result<const ParamDef*> find_param(const AnimDef& def, const std::string& param, const std::string& context) {
  // The pointer returned leads into `def.params` and holds only while that map keeps the entry.
  auto it = def.params.find(param);
  if (it == def.params.end()) {
    return fail(context + ": unknown parameter " + quote(param) + "; " +
                list_names_message("parameters", keys_of(def.params)));
  }
  return &it->second;
}

Status check_state(const AnimDef& def, const std::string& name, const AnimStateDef& state) {
  const std::string label = state_label(name);
  if (!(std::isfinite(state.speed) && state.speed > 0)) return fail(label + ": speed must be above 0");
  // Equal answers mean both are given or neither is, and each of these is refused.
  if (state.clip.has_value() == state.blend.has_value()) {
    return fail(label + ": give exactly one of `clip` and `blend`");
  }
  if (!state.blend) return {};
  const AnimBlend& blend = *state.blend;
  Result<const ParamDef*> param = find_param(def, blend.param, label + " blend");
  if (!param) return std::unexpected(param.error());
  if (!std::holds_alternative<FloatParam>(**param)) {
    return fail(label + ": blend parameter " + quote(blend.param) + " is not a float");
  }
  if (blend.clips.empty()) return fail(label + ": blend needs at least one clip");
  // Marks must rise strictly, because blend_weights divides by the gap between neighbours; marks
  // 0, 2, 2 fail at index 2. Writing the test as a negated `>` makes a NaN fail as well.
  for (std::size_t i = 1; i < blend.clips.size(); ++i) {
    if (!(blend.clips[i].at > blend.clips[i - 1].at)) return fail(label + ": blend `at` values must increase");
  }
  // Still needed after the order check: a single clip has no neighbour to be compared with, and
  // marks 0 and infinity do increase.
  for (const BlendClip& clip : blend.clips) {
    if (!std::isfinite(clip.at)) return fail(label + ": blend `at` must be a number");
  }
  return {};
}

Status check_transition(const AnimDef& def, std::size_t index, const AnimTransition& t) {
  const std::string label = "transitions[" + std::to_string(index) + "]";
  // "any" is accepted only in `from`; `to` has to name a real state.
  if (t.from != "any" && !def.states.contains(t.from)) {
    return fail(label + ": unknown state " + quote(t.from) + " in from (or \"any\"); " +
                list_names_message("states", keys_of(def.states)));
  }
  if (!def.states.contains(t.to)) {
    return fail(label + ": unknown state " + quote(t.to) + " in to; " +
                list_names_message("states", keys_of(def.states)));
  }
  if (!(std::isfinite(t.fade) && t.fade >= 0)) return fail(label + ": fade must be 0 or more");
  // Each condition that names a parameter must find one of its own kind. A "finished" condition
  // names none and passes, and so does an empty `when`.
  for (const AnimCondition& cond : t.when) {
    if (const auto* c = std::get_if<Compare>(&cond)) {
      Result<const ParamDef*> p = find_param(def, c->param, label);
      if (!p) return std::unexpected(p.error());
      if (!std::holds_alternative<FloatParam>(**p)) return fail(label + ": " + quote(c->param) + " is not a float");
      if (!std::isfinite(c->value)) return fail(label + ": compare value must be a number");
    } else if (const auto* b = std::get_if<IsBool>(&cond)) {
      Result<const ParamDef*> p = find_param(def, b->param, label);
      if (!p) return std::unexpected(p.error());
      if (!std::holds_alternative<BoolParam>(**p)) return fail(label + ": " + quote(b->param) + " is not a bool");
    } else if (const auto* tr = std::get_if<TriggerCondition>(&cond)) {
      Result<const ParamDef*> p = find_param(def, tr->param, label);
      if (!p) return std::unexpected(p.error());
      if (!std::holds_alternative<TriggerParam>(**p)) {
        return fail(label + ": " + quote(tr->param) + " is not a trigger");
      }
    }
  }
  return {};
}

}  // namespace

json::Form<ParamDef> json_form(json::Tag<ParamDef>) {
  static const auto float_form = json::record<FloatParam>(
      "ParamDef::Float", {{"default", &FloatParam::value}}, {.variant = true});
  static const auto bool_form = json::record<BoolParam>(
      "ParamDef::Bool", {{"default", &BoolParam::value}}, {.variant = true});
  // A trigger has no value; whatever else its object carries is ignored.
  static const auto trigger_form =
      json::record<TriggerParam>("ParamDef::Trigger", {}, {.ignore_unknown = true, .variant = true});
  // The value of "type" picks the form and with it the alternative, so `{"type": "bool",
  // "default": true}` becomes a BoolParam holding true.
  static const auto form = json::tagged<ParamDef>(
      "ParamDef", "type", {{"float", float_form}, {"bool", bool_form}, {"trigger", trigger_form}});
  return form;
}

json::Form<BlendClip> json_form(json::Tag<BlendClip>) {
  static const auto form = json::record<BlendClip>("BlendClip", {
      {"clip", &BlendClip::clip, json::required},
      {"at", &BlendClip::at, json::required},
  });
  return form;
}

json::Form<AnimBlend> json_form(json::Tag<AnimBlend>) {
  static const auto form = json::record<AnimBlend>("Blend", {
      {"param", &AnimBlend::param, json::required},
      {"clips", &AnimBlend::clips, json::required},
  });
  return form;
}

json::Form<AnimStateDef> json_form(json::Tag<AnimStateDef>) {
  // No field is required, so a state with neither `clip` nor `blend`, or with both, gets through
  // reading; check_state turns it down.
  static const auto form = json::record<AnimStateDef>("StateDef", {
      {"clip", &AnimStateDef::clip},
      {"blend", &AnimStateDef::blend},
      {"loop", &AnimStateDef::loop},
      {"speed", &AnimStateDef::speed},
  });
  return form;
}

json::Form<CompareOp> json_form(json::Tag<CompareOp>) {
  // The operators are written as their symbols; a new CompareOp needs an entry here to be
  // readable.
  static const auto form = json::unit_enum<CompareOp>("CompareOp", {
      {"<", CompareOp::Less},
      {"<=", CompareOp::LessEqual},
      {">", CompareOp::Greater},
      {">=", CompareOp::GreaterEqual},
      {"==", CompareOp::Equal},
      {"!=", CompareOp::NotEqual},
  });
  return form;
}

json::Form<Compare> json_form(json::Tag<Compare>) {
  static const auto form = json::record<Compare>("Compare", {
      {"param", &Compare::param, json::required},
      {"op", &Compare::op, json::required},
      {"value", &Compare::value, json::required},
  });
  return form;
}

json::Form<IsBool> json_form(json::Tag<IsBool>) {
  static const auto form = json::record<IsBool>("IsBool", {
      {"param", &IsBool::param, json::required},
      {"value", &IsBool::value, json::required},
  });
  return form;
}

json::Form<AnimCondition> json_form(json::Tag<AnimCondition>) {
  // The only form here that is a class of its own, because a condition's kind is its key and not a
  // field beside the content. It has no state, so one static object serves every read and write.
  static const json::Form<AnimCondition> form(json::detail::keep(std::make_unique<ConditionForm>()));
  return form;
}

json::Form<AnimTransition> json_form(json::Tag<AnimTransition>) {
  static const auto form = json::record<AnimTransition>("Transition", {
      {"from", &AnimTransition::from, json::required},
      {"to", &AnimTransition::to, json::required},
      {"when", &AnimTransition::when},
      {"fade", &AnimTransition::fade},
  });
  return form;
}

json::Form<EventDef> json_form(json::Tag<EventDef>) {
  static const auto form = json::record<EventDef>("EventDef", {
      {"clip", &EventDef::clip, json::required},
      {"at", &EventDef::at, json::required},
      {"name", &EventDef::name, json::required},
  });
  return form;
}

json::Form<AnimDef> json_form(json::Tag<AnimDef>) {
  static const auto form = json::record<AnimDef>("AnimDef", {
      {"start", &AnimDef::start, json::required},
      {"params", &AnimDef::params},
      {"states", &AnimDef::states, json::required},
      {"transitions", &AnimDef::transitions},
      {"events", &AnimDef::events},
  });
  return form;
}

Status check_anim_def(const AnimDef& def) {
  // The start state is checked first because a new instance begins in it unless its block names
  // another.
  if (!def.states.contains(def.start)) {
    return fail("start: unknown state " + quote(def.start) + "; " +
                list_names_message("states", keys_of(def.states)));
  }
  // States come in name order, as the map sorts them, while transitions and events follow the
  // file. Only the first failure is reported, so mending one can bring up the next.
  for (const auto& [name, state] : def.states) {
    if (Status s = check_state(def, name, state); !s) return s;
  }
  for (std::size_t i = 0; i < def.transitions.size(); ++i) {
    if (Status s = check_transition(def, i, def.transitions[i]); !s) return s;
  }
  for (std::size_t i = 0; i < def.events.size(); ++i) {
    const EventDef& e = def.events[i];
    const std::string label = "events[" + std::to_string(i) + "]";
    if (e.name.empty()) return fail(label + ": name is empty");
    // Only the lower limit can be judged here. The upper one is the clip's length, which
    // bind_graph knows once there is a model.
    if (!(std::isfinite(e.at) && e.at >= 0)) return fail(label + ": at must be 0 or more");
  }
  return {};
}

Result<AnimDef> load_anim_defs(std::string_view name, std::string_view source) {
  Result<AnimDef> def = json::read_text<AnimDef>(source);
  if (!def) return fail(std::string(name) + ": " + def.error().message);
  // The checks run only on a definition that was read whole, so they can rely on every required
  // field being present.
  if (Status s = check_anim_def(*def); !s) return fail(std::string(name) + ": " + s.error().message);
  return def;
}

}  // namespace hv::engine

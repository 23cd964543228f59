/*
 * Builds the readers and writers that turn AI definition JSON into the structs of ai_def.h and
 * back. Plain structs are declared as records by member pointer, while kinds written by name share
 * one class driven by a table of names and two callbacks: one picks the member a payload is read
 * into, the other finds it again for writing. The forms look each other up by type, so a
 * definition pulls in its states, and those their transitions, conditions, moves and acts. Reading
 * settles shape and types; number ranges and references between names are checked afterwards in
 * ai_read.cpp.
 */
#include "engine/ai/ai_forms.h"

#include <charconv>
#include <string>
#include <variant>
#include <vector>

#include "json/read/messages.h"
#include "json/read/read.h"
#include "json/text/reader.h"
#include "platform/text/quote.h"

namespace hv::engine {
namespace {

// ---- Choices written {"kind": payload} or "kind" ------------------------

struct ChoiceKind {
  std::string_view name;
  // A function rather than a finished form pointer, called when a payload is read or written. The
  // form of Cond lists itself under `not`; fetching it while the table is being built would
  // re-enter the initialisation of its own static.
  const json::FormBase* (*payload)() = nullptr;  // none: a kind without payload
};

// Reads one choice. `slot` sets the kind on the record and answers where the
// payload goes; `get` answers the kind of a record and its payload.
class ChoiceForm final : public json::FormBase {
 public:
  using Slot = void* (*)(void* out, size_t kind);
  using Get = size_t (*)(const void* in, const void** payload);

  // `names_only`: every kind is a bare name (self, target, loop ...); a
  // value of another JSON type is then a type error rather than a syntax one.
  ChoiceForm(std::string_view name, std::vector<ChoiceKind> kinds, Slot slot, Get get, bool names_only)
      : FormBase("enum " + std::string(name)), kinds_(std::move(kinds)), slot_(slot), get_(get),
        names_only_(names_only) {
    for (const ChoiceKind& k : kinds_) names_.push_back(k.name);
  }

  // Works straight on the text. The kind is set before the payload is read, so a later failure can
  // leave the record with a new kind and a part-filled payload; after a false result the record
  // must not be used.
  bool read_text(json::TextReader& in, void* out, json::ReadContext& cx) const override {
    const int c = in.peek();
    if (c == '"') {
      json::Scalar s;
      if (!in.read_scalar(s)) return false;
      const std::string name(s.text);
      const int i = find(name);
      if (i < 0) return in.fail_here(json::unknown_variant(name, names_));
      // A kind with a payload can't be a bare name: "idle" is a complete move, but "patrol" is
      // refused because its points would be missing.
      if (kinds_[static_cast<size_t>(i)].payload) {
        return in.fail_here(json::invalid_type("unit variant", "newtype variant"));
      }
      slot_(out, static_cast<size_t>(i));
      return true;
    }
    if (c == '{') {
      if (!in.begin_object()) return false;
      const int k = in.peek();
      if (k != '"') {
        if (k == '[' || k == '{' || k == 'n' || k == 't' || k == 'f' || k == '-' || (k >= '0' && k <= '9')) {
          return json::fail_invalid_type(in, "variant identifier", cx.dialect);
        }
        return in.fail_peek(k < 0 ? "EOF while parsing a value" : "expected value");
      }
      json::Scalar s;
      if (!in.read_scalar(s)) return false;
      const std::string name(s.text);
      const int i = find(name);
      if (i < 0) return in.fail_here(json::unknown_variant(name, names_));
      if (!in.colon()) return false;
      const ChoiceKind& kind = kinds_[static_cast<size_t>(i)];
      // The kind decides which member the payload lands in, so this comes first. For {"near": 4}
      // in a condition, entry 2 sets Near and returns the address of `number`, where the f32 form
      // then stores 4.
      void* payload = slot_(out, static_cast<size_t>(i));
      if (kind.payload) {
        if (!kind.payload()->read_text(in, payload, cx)) return false;
      } else if (in.peek() == 'n') {
        // A kind without payload may also be written with null, so {"idle": null} reads the same
        // as "idle". The null must be consumed before the closing brace is looked for.
        json::Scalar null;
        if (!in.read_scalar(null)) return false;
      } else {
        return json::fail_invalid_type(in, "unit", cx.dialect);
      }
      // One key per choice: in {"near": 3, "far": 5} the next character is a comma, so the read
      // fails instead of letting the second kind overwrite the first.
      const int end = in.peek();
      if (end == '}') return in.end_object();
      return in.fail_here(end < 0 ? "EOF while parsing an object" : "expected value");
    }
    if (names_only_ && c >= 0) return json::fail_invalid_type(in, expecting_, cx.dialect);
    return in.fail_peek(c < 0 ? "EOF while parsing a value" : "expected value");
  }

  // The same rules for a value already parsed. Here the one-key rule is tested up front by size,
  // so {} and a two-key object fail before the record is touched.
  bool read(const json::Value& in, void* out, json::ReadContext& cx) const override {
    if (in.is_string()) {
      const int i = find(in.as_string());
      if (i < 0) return quiet_fail(cx, json::unknown_variant(in.as_string(), names_));
      if (kinds_[static_cast<size_t>(i)].payload) {
        return quiet_fail(cx, json::invalid_type("unit variant", "newtype variant"));
      }
      slot_(out, static_cast<size_t>(i));
      return true;
    }
    if (in.is_object()) {
      if (in.size() != 1) return quiet_fail(cx, json::invalid_value("map", "map with a single key"));
      const json::Member& m = in.members()[0];
      const int i = find(m.name());
      if (i < 0) return quiet_fail(cx, json::unknown_variant(m.name(), names_));
      const ChoiceKind& kind = kinds_[static_cast<size_t>(i)];
      void* payload = slot_(out, static_cast<size_t>(i));
      if (kind.payload) return kind.payload()->read(m.value, payload, cx);
      if (!m.value.is_null()) return quiet_fail(cx, json::invalid_type(json::found(m.value, cx.dialect), "unit"));
      return true;
    }
    return quiet_fail(cx, json::invalid_type(json::found(in, cx.dialect), "string or map"));
  }

  // `payload` stays null when the record has no member for the kind, as with `face`, whose payload
  // form ignores the pointer.
  json::Value write(const void* in) const override {
    const void* payload = nullptr;
    const size_t i = get_(in, &payload);
    const ChoiceKind& kind = kinds_[i];
    if (!kind.payload) return json::Value(kind.name);
    json::Value obj = json::Value::object();
    obj.set(kind.name, kind.payload()->write(payload));
    return obj;
  }

 private:
  // Exact, case-sensitive match. Callers must test for -1 before the cast to size_t, which would
  // turn it into a huge index.
  int find(std::string_view name) const {
    for (size_t i = 0; i < kinds_.size(); ++i) {
      if (kinds_[i].name == name) return static_cast<int>(i);
    }
    return -1;
  }
  static bool quiet_fail(json::ReadContext& cx, std::string message) {
    if (cx.quiet) return false;
    return cx.fail(std::move(message));
  }

  std::vector<ChoiceKind> kinds_;
  std::vector<std::string_view> names_;
  Slot slot_;
  Get get_;
  bool names_only_;
};

// T must be the type both callbacks cast their void pointers to. The compiler can't check this, so
// a mismatch would build and then write through a wrong type.
template <class T>
json::Form<T> choice(std::string_view name, std::vector<ChoiceKind> kinds, ChoiceForm::Slot slot,
                     ChoiceForm::Get get, bool names_only = false) {
  return json::Form<T>(json::detail::keep(std::make_unique<ChoiceForm>(name, std::move(kinds), slot, get, names_only)));
}

template <class T>
const json::FormBase* form_base() {
  return json::form_of<T>().base();
}

const json::FormBase* f32_base() { return json::f32().base(); }
const json::FormBase* bool_base() { return json::boolean().base(); }
const json::FormBase* string_base() { return json::string().base(); }
const json::FormBase* point_base() { return form_base<std::array<float, 3>>(); }
const json::FormBase* conds_base() { return form_base<std::vector<Cond>>(); }

// The only word `face` takes.
struct FaceTarget {};
// Accepts the word in {"face": "target"} but stores nothing. The callbacks must ignore their
// pointers, since the Act callbacks hand over null for `face`.
const json::FormBase* face_base() {
  static const json::Form<FaceTarget> form = choice<FaceTarget>(
      "FaceTarget", {{"target"}}, [](void*, size_t) -> void* { return nullptr; },
      [](const void*, const void**) -> size_t { return 0; }, true);
  return form.base();
}

// ---- Sense targets --------------------------------------------------------

using RawTargets = std::variant<std::string, std::vector<std::string>>;

// Turns either spelling into one list: "player" gives one target, ["player", "tag:3"] two in the
// given order, and [] none. The first bad text ends the work, and the targets gathered so far are
// dropped.
Result<std::vector<Target>> targets_of(const RawTargets& raw) {
  std::vector<Target> out;
  auto add = [&](const std::string& text) -> Status {
    Result<Target> t = parse_target(text);
    if (!t) return std::unexpected(t.error());
    out.push_back(std::move(*t));
    return {};
  };
  if (const auto* one = std::get_if<std::string>(&raw)) {
    if (Status s = add(*one); !s) return std::unexpected(s.error());
  } else {
    for (const std::string& text : std::get<std::vector<std::string>>(raw)) {
      if (Status s = add(text); !s) return std::unexpected(s.error());
    }
  }
  return out;
}

// Stores a list while accepting a single string too. The texts are parsed into a local list that
// is assigned whole, so a failed read leaves the old list in place and a successful one replaces
// the default player entry instead of adding to it.
class TargetsForm final : public json::FormBase {
 public:
  TargetsForm() : FormBase("untagged enum RawTargets"), raw_(json::untagged<RawTargets>("RawTargets").base()) {}

  bool read_text(json::TextReader& in, void* out, json::ReadContext& cx) const override {
    RawTargets raw;
    if (!raw_->read_text(in, &raw, cx)) return false;
    Result<std::vector<Target>> targets = targets_of(raw);
    if (!targets) return in.fail_here(std::move(targets.error().message));
    *static_cast<std::vector<Target>*>(out) = std::move(*targets);
    return true;
  }
  bool read(const json::Value& in, void* out, json::ReadContext& cx) const override {
    RawTargets raw;
    if (!raw_->read(in, &raw, cx)) return false;
    Result<std::vector<Target>> targets = targets_of(raw);
    if (!targets) return cx.fail(std::move(targets.error().message));
    *static_cast<std::vector<Target>*>(out) = std::move(*targets);
    return true;
  }
  // Writes a list even for a single target and puts `name:` before names. That prefix keeps a Name
  // target called `player` or `tag:5` from turning into another kind when it is read again.
  json::Value write(const void* in) const override {
    json::Value list = json::Value::array();
    for (const Target& t : *static_cast<const std::vector<Target>*>(in)) {
      switch (t.kind) {
        case Target::Kind::Player: list.push_back("player"); break;
        case Target::Kind::Tag: list.push_back("tag:" + std::to_string(t.tag)); break;
        case Target::Kind::Name: list.push_back("name:" + t.name); break;
      }
    }
    return list;
  }

 private:
  const json::FormBase* raw_;
};

json::Form<std::vector<Target>> targets_form() {
  static const json::Form<std::vector<Target>> form(json::detail::keep(std::make_unique<TargetsForm>()));
  return form;
}

}  // namespace

// Whatever matches neither the fixed word nor a prefix is an entity name, so "Guard" and
// "name:Guard" give the same target, and "Player" with a capital is a name. An empty text gives a
// Name target with an empty name.
Result<Target> parse_target(std::string_view text) {
  if (text == "player") return Target{};
  if (text.starts_with("tag:")) {
    std::string_view digits = text.substr(4);
    // std::from_chars takes no plus sign, so one is dropped here: "tag:+7" gives 7, while
    // "tag:++7" still holds a plus and fails the digit test.
    if (digits.starts_with('+')) digits.remove_prefix(1);
    uint32_t tag = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), tag);
    // Refuses signs and an empty rest. The test below adds `ec`, which catches numbers beyond 32
    // bits such as 4294967296, and `end`, which confirms that the whole text was used.
    const bool all_digits = !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
    if (!all_digits || ec != std::errc{} || end != digits.data() + digits.size()) {
      return fail("targets: " + quote(text) + " needs a whole number after tag:");
    }
    return Target{Target::Kind::Tag, tag, {}};
  }
  if (text.starts_with("name:")) return Target{Target::Kind::Name, 0, std::string(text.substr(5))};
  return Target{Target::Kind::Name, 0, std::string(text)};
}

// Built on the first call and shared by later ones, like the forms below. Both callbacks must
// agree with the table: entry 0 is self, entry 1 is target.
json::Form<Who> json_form(json::Tag<Who>) {
  static const auto form = choice<Who>(
      "Who", {{"self"}, {"target"}},
      [](void* out, size_t i) -> void* {
        *static_cast<Who*>(out) = i == 0 ? Who::Self : Who::Target;
        return nullptr;
      },
      [](const void* in, const void**) -> size_t { return *static_cast<const Who*>(in) == Who::Self ? 0 : 1; }, true);
  return form;
}

json::Form<PatrolMode> json_form(json::Tag<PatrolMode>) {
  static const auto form = choice<PatrolMode>(
      "PatrolMode", {{"loop"}, {"ping_pong"}},
      [](void* out, size_t i) -> void* {
        *static_cast<PatrolMode*>(out) = i == 0 ? PatrolMode::Loop : PatrolMode::PingPong;
        return nullptr;
      },
      [](const void* in, const void**) -> size_t {
        return *static_cast<const PatrolMode*>(in) == PatrolMode::Loop ? 0 : 1;
      },
      true);
  return form;
}

// A record can't express that fraction and value exclude each other; check_cond_values refuses
// both or neither. StatAct's add and set are handled the same way by check_act_values.
json::Form<StatTest> json_form(json::Tag<StatTest>) {
  static const auto form = json::record<StatTest>("StatTest", {
      {"stat", &StatTest::stat, json::required},
      {"fraction", &StatTest::fraction, json::needed_in_array},
      {"value", &StatTest::value, json::needed_in_array},
  });
  return form;
}

// The table must stay in the order of CondKind, because the entry index is cast to the enum on
// reading and the enum to the index on writing. A kind inserted in only one of them would shift
// the later names, so that `far` could be read as another kind.
json::Form<Cond> json_form(json::Tag<Cond>) {
  static const auto form = choice<Cond>(
      "Cond",
      {{"sees", bool_base},
       {"hears", bool_base},
       {"near", f32_base},
       {"far", f32_base},
       {"lost", f32_base},
       {"after", f32_base},
       {"stat_below", form_base<StatTest>},
       {"stat_above", form_base<StatTest>},
       {"has_effect", string_base},
       {"nav", string_base},
       {"chance", f32_base},
       {"call", string_base},
       {"all", conds_base},
       {"any", conds_base},
       {"not", form_base<Cond>}},
      [](void* out, size_t i) -> void* {
        Cond& c = *static_cast<Cond*>(out);
        c.kind = static_cast<CondKind>(i);
        switch (c.kind) {
          case CondKind::Sees:
          case CondKind::Hears: return &c.flag;
          case CondKind::StatBelow:
          case CondKind::StatAbove: return &c.stat;
          case CondKind::HasEffect:
          case CondKind::Nav:
          case CondKind::Call: return &c.name;
          case CondKind::All:
          case CondKind::Any: return &c.list;
          // Makes exactly one element before giving out its address, because the payload form
          // writes into an existing Cond. {"not": {"sees": true}} ends as kind Not with one Sees
          // condition in `list`.
          case CondKind::Not: c.list.assign(1, Cond{}); return &c.list[0];
          default: return &c.number;
        }
      },
      [](const void* in, const void** payload) -> size_t {
        const Cond& c = *static_cast<const Cond*>(in);
        switch (c.kind) {
          case CondKind::Sees:
          case CondKind::Hears: *payload = &c.flag; break;
          case CondKind::StatBelow:
          case CondKind::StatAbove: *payload = &c.stat; break;
          case CondKind::HasEffect:
          case CondKind::Nav:
          case CondKind::Call: *payload = &c.name; break;
          case CondKind::All:
          case CondKind::Any: *payload = &c.list; break;
          // Points at the element, not at the list, so a single condition is written under `not`.
          // This relies on the list holding one.
          case CondKind::Not: *payload = c.list.data(); break;
          default: *payload = &c.number; break;
        }
        return static_cast<size_t>(c.kind);
      });
  return form;
}

json::Form<Patrol> json_form(json::Tag<Patrol>) {
  static const auto form = json::record<Patrol>("Patrol", {
      {"points", &Patrol::points, json::required},
      {"wait", &Patrol::wait},
      {"mode", &Patrol::mode},
  });
  return form;
}

// `of` is kept as text, so "target", "player" and an entity name are not told apart at this stage.
json::Form<Chase> json_form(json::Tag<Chase>) {
  static const auto form = json::record<Chase>("Chase", {
      {"of", &Chase::of},
      {"distance", &Chase::distance},
  });
  return form;
}

json::Form<Wander> json_form(json::Tag<Wander>) {
  static const auto form = json::record<Wander>("Wander", {
      {"radius", &Wander::radius, json::required},
      {"wait", &Wander::wait},
  });
  return form;
}

// Table order is the order of MoveKind, as the callbacks cast between them. Only the member of the
// chosen kind is filled; in a fresh Move the others keep their defaults, which operator== compares
// as well.
json::Form<Move> json_form(json::Tag<Move>) {
  static const auto form = choice<Move>(
      "Move",
      {{"idle"},
       {"move_to", point_base},
       {"patrol", form_base<Patrol>},
       {"follow", form_base<Chase>},
       {"flee", form_base<Chase>},
       {"wander", form_base<Wander>}},
      [](void* out, size_t i) -> void* {
        Move& m = *static_cast<Move*>(out);
        m.kind = static_cast<MoveKind>(i);
        switch (m.kind) {
          case MoveKind::Idle: return nullptr;
          case MoveKind::MoveTo: return &m.point;
          case MoveKind::Patrol: return &m.patrol;
          case MoveKind::Follow:
          case MoveKind::Flee: return &m.chase;
          case MoveKind::Wander: return &m.wander;
        }
        return nullptr;
      },
      [](const void* in, const void** payload) -> size_t {
        const Move& m = *static_cast<const Move*>(in);
        switch (m.kind) {
          case MoveKind::Idle: break;
          case MoveKind::MoveTo: *payload = &m.point; break;
          case MoveKind::Patrol: *payload = &m.patrol; break;
          case MoveKind::Follow:
          case MoveKind::Flee: *payload = &m.chase; break;
          case MoveKind::Wander: *payload = &m.wander; break;
        }
        return static_cast<size_t>(m.kind);
      });
  return form;
}

json::Form<EffectAct> json_form(json::Tag<EffectAct>) {
  static const auto form = json::record<EffectAct>("EffectAct", {
      {"on", &EffectAct::on, json::required},
      {"name", &EffectAct::name, json::required},
      {"seconds", &EffectAct::seconds, json::needed_in_array},
  });
  return form;
}

json::Form<StatAct> json_form(json::Tag<StatAct>) {
  static const auto form = json::record<StatAct>("StatAct", {
      {"on", &StatAct::on, json::required},
      {"stat", &StatAct::stat, json::required},
      {"add", &StatAct::add, json::needed_in_array},
      {"set", &StatAct::set, json::needed_in_array},
  });
  return form;
}

json::Form<EmitAct> json_form(json::Tag<EmitAct>) {
  // The bases follow the order of At's alternatives, the point and then Who. The two differ in
  // JSON shape, [1, 2, 3] against "target", so no kind name is needed around them.
  static const json::Form<At> at = json::untagged<At>("At", {point_base(), form_base<Who>()});
  static const auto form = json::record<EmitAct>("EmitAct", {
      {"name", &EmitAct::name, json::required},
      {"at", &EmitAct::at, at},
  });
  return form;
}

json::Form<SoundAct> json_form(json::Tag<SoundAct>) {
  static const auto form = json::record<SoundAct>("SoundAct", {
      {"name", &SoundAct::name, json::required},
      {"volume", &SoundAct::volume, json::needed_in_array},
  });
  return form;
}

json::Form<SetAct> json_form(json::Tag<SetAct>) {
  static const auto form = json::record<SetAct>("SetAct", {
      {"var", &SetAct::var, json::required},
      {"value", &SetAct::value, json::required},
  });
  return form;
}

// Table order is the order of ActKind. `stop` is the one bare name here; `face` stores nothing
// either but needs its word, so "face" alone is refused.
json::Form<Act> json_form(json::Tag<Act>) {
  static const auto form = choice<Act>(
      "Act",
      {{"face", face_base},
       {"stop"},
       {"effect", form_base<EffectAct>},
       {"stat", form_base<StatAct>},
       {"emit", form_base<EmitAct>},
       {"sound", form_base<SoundAct>},
       {"set", form_base<SetAct>},
       {"call", string_base}},
      [](void* out, size_t i) -> void* {
        Act& a = *static_cast<Act*>(out);
        a.kind = static_cast<ActKind>(i);
        switch (a.kind) {
          // Null works for both: `stop` has no payload form, and the one for `face` doesn't touch
          // the pointer.
          case ActKind::Face:
          case ActKind::Stop: return nullptr;
          case ActKind::Effect: return &a.effect;
          case ActKind::Stat: return &a.stat;
          case ActKind::Emit: return &a.emit;
          case ActKind::Sound: return &a.sound;
          case ActKind::Set: return &a.set;
          case ActKind::Call: return &a.call;
        }
        return nullptr;
      },
      [](const void* in, const void** payload) -> size_t {
        const Act& a = *static_cast<const Act*>(in);
        switch (a.kind) {
          case ActKind::Face:
          case ActKind::Stop: break;
          case ActKind::Effect: *payload = &a.effect; break;
          case ActKind::Stat: *payload = &a.stat; break;
          case ActKind::Emit: *payload = &a.emit; break;
          case ActKind::Sound: *payload = &a.sound; break;
          case ActKind::Set: *payload = &a.set; break;
          case ActKind::Call: *payload = &a.call; break;
        }
        return static_cast<size_t>(a.kind);
      });
  return form;
}

// `targets` names its form explicitly, because the JSON holds strings while the member holds
// parsed Target values.
json::Form<Senses> json_form(json::Tag<Senses>) {
  static const auto form = json::record<Senses>("Senses", {
      {"sight", &Senses::sight},
      {"fov", &Senses::fov},
      {"hearing", &Senses::hearing},
      {"targets", &Senses::targets, targets_form()},
      {"eye", &Senses::eye},
  });
  return form;
}

// Whether `to` names a state can't be told from one transition; check_state_values tests it
// against the whole definition.
json::Form<Transition> json_form(json::Tag<Transition>) {
  static const auto form = json::record<Transition>("Transition", {
      {"if", &Transition::condition, json::required},
      {"to", &Transition::to, json::required},
  });
  return form;
}

// `actions` without `every` has a valid shape and passes here; check_state_values refuses it.
json::Form<StateDef> json_form(json::Tag<StateDef>) {
  static const auto form = json::record<StateDef>("StateDef", {
      {"enter", &StateDef::enter},
      {"exit", &StateDef::exit},
      {"every", &StateDef::every},
      {"actions", &StateDef::actions},
      {"do", &StateDef::move},
      {"go", &StateDef::go},
  });
  return form;
}

// The root form, which read_ai_defs asks for. States land in a std::map, so their order in the
// file is lost and later checks visit them by name.
json::Form<AiDef> json_form(json::Tag<AiDef>) {
  static const auto form = json::record<AiDef>("AiDef", {
      {"start", &AiDef::start, json::required},
      {"think", &AiDef::think},
      {"senses", &AiDef::senses},
      {"states", &AiDef::states, json::required},
  });
  return form;
}

}  // namespace hv::engine

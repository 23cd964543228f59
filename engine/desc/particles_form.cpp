#include "engine/desc/particles_form.h"

#include "platform/text/quote.h"

namespace hv::engine {
namespace {

constexpr const char* kNamesAreStrings = "particles: emitter names are strings";

Result<std::vector<std::string>> names_of(const json::Value& list) {
  std::vector<std::string> names;
  names.reserve(list.size());
  for (const json::Value& item : list.items()) {
    if (!item.is_string()) return fail(kNamesAreStrings);
    names.emplace_back(item.as_string());
  }
  return names;
}

}  // namespace

Result<ParticlesField> parse_particles_component(const json::Value& value) {
  if (value.is_string()) return ParticlesField(std::string(value.as_string()));
  if (value.is_array()) {
    auto names = names_of(value);
    if (!names) return std::unexpected(std::move(names.error()));
    return ParticlesField(std::move(*names));
  }
  if (!value.is_object()) return fail("particles: give a name, a list of names or { emitters, playing }");

  // Members come in byte order of their keys, so the first stranger is the
  // one reported.
  for (const json::Member& m : value.members()) {
    if (m.name() != "emitters" && m.name() != "playing")
      return fail("particles: unknown field " + quote(m.name()) + "; expected emitters, playing");
  }
  const json::Value* emitters = value.find("emitters");
  if (!emitters) return fail("particles: give \"emitters\", a list of names");
  if (!emitters->is_array()) return fail("particles: emitters must be a list of names");
  ParticlesFull full;
  auto names = names_of(*emitters);
  if (!names) return std::unexpected(std::move(names.error()));
  full.emitters = std::move(*names);
  if (const json::Value* playing = value.find("playing")) {
    if (!playing->is_bool()) return fail("particles: playing must be true or false");
    full.playing = playing->as_bool();
  }
  return ParticlesField(std::move(full));
}

json::Value particles_to_value(const ParticlesField& field) {
  auto list = [](const std::vector<std::string>& names) {
    json::Value out = json::Value::array();
    for (const std::string& n : names) out.push_back(json::Value(n));
    return out;
  };
  if (const auto* name = std::get_if<std::string>(&field)) return json::Value(*name);
  if (const auto* names = std::get_if<std::vector<std::string>>(&field)) return list(*names);
  const auto& full = std::get<ParticlesFull>(field);
  json::Value out = json::Value::object();
  out.set("emitters", list(full.emitters));
  out.set("playing", json::Value(full.playing));
  return out;
}

json::Form<ParticlesField> json_form(json::Tag<ParticlesField>) {
  static const auto form =
      json::custom<ParticlesField>("a particles value", &parse_particles_component, &particles_to_value);
  return form;
}

}  // namespace hv::engine

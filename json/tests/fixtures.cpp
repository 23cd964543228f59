#include "fixtures.h"

#include "json/read/read.h"

namespace json = hv::json;

namespace fixture {

json::Form<Shade> shade_form() {
  static const auto form = json::untagged<Shade>("Shade");
  return form;
}

json::Form<Size> size_form() {
  static const auto form = json::untagged<Size>("Size");
  return form;
}

json::Form<Follow> json_form(json::Tag<Follow>) {
  static const auto form = json::record<Follow>("Follow", {
      {"who", &Follow::who, json::required},
      {"gap", &Follow::gap},
  });
  return form;
}

json::Form<Aim> aim_form() {
  static const auto form = json::untagged<Aim>("Aim");
  return form;
}

json::Form<Walker> json_form(json::Tag<Walker>) {
  static const auto form = json::record<Walker>("Walker", {
      {"speed", &Walker::speed},
      {"accel", &Walker::accel},
      {"aim", &Walker::aim, aim_form()},
  });
  return form;
}

json::Form<RoleFull> json_form(json::Tag<RoleFull>) {
  static const auto form = json::record<RoleFull>("RoleFull", {
      {"def", &RoleFull::def, json::required},
      {"state", &RoleFull::state},
      {"patrol", &RoleFull::patrol},
  });
  return form;
}

json::Form<Role> role_form() {
  static const auto form = json::untagged<Role>("Role");
  return form;
}

json::Form<Buff> json_form(json::Tag<Buff>) {
  static const auto form = json::record<Buff>("Buff", {
      {"name", &Buff::name, json::required},
      {"left", &Buff::left},
      {"stacks", &Buff::stacks},
  });
  return form;
}

json::Form<Mount> json_form(json::Tag<Mount>) {
  static const auto form = json::record<Mount>("Mount", {
      {"to", &Mount::to, json::required},
      {"bone", &Mount::bone},
      {"offset", &Mount::offset},
  });
  return form;
}

json::Form<LampSettings> json_form(json::Tag<LampSettings>) {
  static const auto form = json::record<LampSettings>("LampSettings", {
      {"kind", &LampSettings::kind},
      {"shade", &LampSettings::shade, shade_form()},
      {"power", &LampSettings::power},
  }, {.positional = false});
  return form;
}

namespace {

hv::Result<Lamp> read_lamp(const json::Value& v) {
  if (v.is_bool()) return Lamp{v.as_bool()};
  if (v.is_object()) {
    auto settings = json::read<LampSettings>(v);
    if (!settings) return hv::fail("lamp: " + settings.error().message);
    return Lamp{std::move(*settings)};
  }
  return hv::fail("lamp must be an object of lamp settings, true or false, not " + json::to_text(v));
}

json::Value write_lamp(const Lamp& lamp) {
  if (const bool* on = std::get_if<bool>(&lamp.value)) return json::Value(*on);
  return json::to_value(std::get<LampSettings>(lamp.value));
}

}  // namespace

json::Form<Lamp> json_form(json::Tag<Lamp>) {
  static const auto form = json::custom<Lamp>("a lamp", read_lamp, write_lamp);
  return form;
}

json::Form<Crate> json_form(json::Tag<Crate>) {
  using C = Crate;
  static const auto form = json::record<C>("Crate", {
      {"name", &C::name},
      {"mesh", &C::mesh},
      {"position", &C::position},
      {"size", &C::size, size_form()},
      {"shade", &C::shade, shade_form()},
      {"mass", &C::mass},
      {"tag", &C::tag},
      {"visible", &C::visible},
      {"lamp", &C::lamp},
      {"vars", &C::vars},
      {"stats", &C::stats},
      {"buffs", &C::buffs},
      {"walker", &C::walker},
      {"role", &C::role, role_form()},
      {"mount", &C::mount},
      {"extra", &C::extra},
  });
  return form;
}

json::Form<Breeze> json_form(json::Tag<Breeze>) {
  static const auto form = json::record<Breeze>("Breeze", {
      {"direction", &Breeze::direction},
      {"speed", &Breeze::speed},
  });
  return form;
}

json::Form<Rivers> json_form(json::Tag<Rivers>) {
  static const auto form = json::record<Rivers>("Rivers", {
      {"count", &Rivers::count},
      {"width", &Rivers::width},
      {"depth", &Rivers::depth},
  });
  return form;
}

json::Form<Pool> json_form(json::Tag<Pool>) {
  static const auto form = json::record<Pool>("Pool", {
      {"level", &Pool::level},
      {"shade", &Pool::shade, shade_form()},
  }, {.absent_as_null = true});
  return form;
}

json::Form<Field> json_form(json::Tag<Field>) {
  static const auto form = json::record<Field>("Field", {
      {"size", &Field::size},
      {"seed", &Field::seed},
      {"heightmap", &Field::heightmap},
      {"tiles", &Field::tiles},
      {"rivers", &Field::rivers},
      {"pool", &Field::pool},
      {"cells", &Field::cells, json::usize()},
      {"roughness", &Field::roughness},
  }, {.absent_as_null = true});
  return form;
}

json::Form<Level> json_form(json::Tag<Level>) {
  static const auto form = json::record<Level>("Level", {
      {"breeze", &Level::breeze},
      {"field", &Level::field},
      {"crates", &Level::crates},
  });
  return form;
}

json::Form<Landmark> landmark_form() {
  using namespace landmark;
  static const auto form = json::tagged<Landmark>("Landmark", "kind", {
      {"ridge", json::record<Ridge>("Landmark::Ridge", {
           {"path", &Ridge::path, json::required},
           {"height", &Ridge::height, json::required},
           {"width", &Ridge::width, json::required},
           {"roughness", &Ridge::roughness},
       }, {.variant = true})},
      {"hill", json::record<Hill>("Landmark::Hill", {
           {"at", &Hill::at, json::required},
           {"radius", &Hill::radius, json::required},
           {"height", &Hill::height, json::required},
       }, {.variant = true})},
      {"pit", json::record<Pit>("Landmark::Pit", {
           {"at", &Pit::at, json::required},
           {"radius", &Pit::radius, json::required},
           {"depth", &Pit::depth, json::required},
       }, {.variant = true})},
      {"flat", json::record<Flat>("Landmark::Flat", {
           {"at", &Flat::at, json::required},
           {"radius", &Flat::radius, json::required},
           {"height", &Flat::height},
       }, {.variant = true})},
  });
  return form;
}

json::Form<Channel> json_form(json::Tag<Channel>) {
  static const auto form = json::unit_enum<Channel>("Channel", {
      {"music", Channel::Music}, {"sfx", Channel::Sfx}, {"voice", Channel::Voice}, {"ui", Channel::Ui},
  });
  return form;
}

json::Form<Cue> json_form(json::Tag<Cue>) {
  static const auto form = json::record<Cue>("Cue", {
      {"name", &Cue::name, json::required},
      {"channel", &Cue::channel, json::null_keeps_default},
  });
  return form;
}

json::Form<Sheet> json_form(json::Tag<Sheet>) {
  static const auto values = json::entries(json::any(), "an object");
  static const auto form = json::record<Sheet>("Sheet", {
      {"fields", &Sheet::fields, values, json::required},
      {"rows", &Sheet::rows, values},
  });
  return form;
}

json::Form<Stamp> json_form(json::Tag<Stamp>) {
  static const auto form = json::record<Stamp>("Stamp", {
      {"game", &Stamp::game, json::required},
      {"name", &Stamp::name, json::required},
      {"version", &Stamp::version, json::required},
      {"made_at", &Stamp::made_at, json::required},
  });
  return form;
}

json::Form<Plan> json_form(json::Tag<Plan>) {
  static const auto form = json::record<Plan>("Plan", {
      {"name", &Plan::name},
      {"scale", &Plan::scale},
      {"parts", &Plan::parts},
  }, {.declaration_order = true});
  return form;
}

}  // namespace fixture

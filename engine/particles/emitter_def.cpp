/*
 * Reads a particle emitter from JSON text and hands back a definition only if every rule holds.
 * The text is first read into EmitterText, which mirrors the file's layout and carries the
 * defaults; check_ranges then tests the values, and read_emitter_def copies them into an
 * EmitterDef, turning pairs into ranges and colour keys into flat records. Checks run in a fixed
 * order and stop at the first failure, so one problem is reported at a time, prefixed with the
 * caller's label.
 */
#include "engine/particles/emitter_def.h"

#include <cmath>
#include <optional>

#include "json/read/read.h"
#include "json/text/numbers.h"
#include "json/text/reader.h"

namespace hv::engine {
namespace {

using Pair = std::array<float, 2>;

// A colour key as written: { "t": <time>, "v": [r, g, b, a] } or [t, [r, g, b, a]].
struct ColorKeyText {
  float t = 0;
  std::array<float, 4> v{};
};

// The file as written; pairs become ranges and colour keys records after.
struct EmitterText {
  // With rate and burst both 0 by default, a file that gives neither is refused by check_ranges.
  float rate = 0;
  uint32_t burst = 0;
  float duration = 1;
  bool loop = false;
  Pair lifetime{1, 1};
  Shape shape = PointShape{};
  Pair speed{0, 0};
  std::array<float, 3> direction{0, 1, 0};
  float gravity = 0;
  float drag = 0;
  std::vector<SizeKey> size{{0, 0.1f}, {1, 0.1f}};
  // White throughout, with alpha going from 1 at time 0 to 0 at time 1.
  std::vector<ColorKeyText> color{{0, {1, 1, 1, 1}}, {1, {1, 1, 1, 0}}};
  Pair rotation{0, 0};
  Pair spin{0, 0};
  Blend blend = Blend::Alpha;
  float stretch = 0;
  uint32_t max = 1000;
  Space space = Space::World;
  uint64_t seed = 1;
};

json::Form<SizeKey> size_key_form() {
  // The form is a function-local static, built on the first call and reused after that.
  static const auto form = json::record<SizeKey>("SizeKey", {
      {"t", &SizeKey::t, json::required},
      {"v", &SizeKey::v, json::required},
  });
  return form;
}

json::Form<ColorKeyText> color_key_form() {
  static const auto form = json::record<ColorKeyText>("ColorKey", {
      {"t", &ColorKeyText::t, json::required},
      {"v", &ColorKeyText::v, json::required},
  });
  return form;
}

json::Form<Shape> shape_form() {
  const json::RecordOptions variant{.variant = true};
  static const auto point = json::record<PointShape>("Shape::Point", {}, variant);
  static const auto sphere = json::record<SphereShape>("Shape::Sphere", {
      {"radius", &SphereShape::radius},
      {"radial", &SphereShape::radial},
  }, variant);
  static const auto box = json::record<BoxShape>("Shape::Cuboid", {{"size", &BoxShape::size, json::required}}, variant);
  static const auto cone = json::record<ConeShape>("Shape::Cone", {
      {"angle", &ConeShape::angle},
      {"radius", &ConeShape::radius},
  }, variant);
  // The "type" key picks which variant's form reads the rest, so each shape accepts its own keys:
  // "size" belongs to a box, "angle" to a cone.
  static const auto form = json::tagged<Shape>("Shape", "type", {
      {"point", point}, {"sphere", sphere}, {"box", box}, {"cone", cone}});
  return form;
}

json::Form<EmitterText> emitter_form() {
  using E = EmitterText;
  static const auto blend = json::unit_enum<Blend>("Blend", {{"add", Blend::Add}, {"alpha", Blend::Alpha}});
  static const auto space = json::unit_enum<Space>("Space", {{"world", Space::World}, {"local", Space::Local}});
  // Keys not marked required may be left out and keep the defaults in EmitterText. A new emitter
  // setting needs a field there, a line here, a range rule if it has limits, and a copy in
  // read_emitter_def.
  static const auto form = json::record<E>("EmitterDef", {
      {"rate", &E::rate},
      {"burst", &E::burst},
      {"duration", &E::duration},
      {"loop", &E::loop},
      {"lifetime", &E::lifetime},
      {"shape", &E::shape, shape_form()},
      {"speed", &E::speed},
      {"direction", &E::direction},
      {"gravity", &E::gravity},
      {"drag", &E::drag},
      {"size", &E::size, json::sequence(size_key_form())},
      {"color", &E::color, json::sequence(color_key_form())},
      {"rotation", &E::rotation},
      {"spin", &E::spin},
      {"blend", &E::blend, blend},
      {"stretch", &E::stretch},
      {"max", &E::max},
      {"space", &E::space, space},
      {"seed", &E::seed},
  }, json::RecordOptions{.positional = false});
  return form;
}

bool finite(float v) { return std::isfinite(v); }

// The first broken rule of a [min, max] pair.
Status check_pair(const char* key, const Pair& p) {
  // Equal ends are allowed and give a fixed value, such as [2, 2]. The sign is not checked, so
  // speed, rotation and spin may be negative.
  if (finite(p[0]) && finite(p[1]) && p[0] <= p[1]) return {};
  return fail(std::string(key) + " must be [min, max] with min at most max");
}

// Keys need one at least, times going up within 0 to 1, values of 0 or more.
template <class Key, class Values>
Status check_keys(const char* name, const std::vector<Key>& keys, Values values) {
  if (keys.empty()) return fail(std::string(name) + " needs at least one key");
  // Starting at 0 makes the first comparison reject negative times as well.
  float before = 0;
  for (const Key& k : keys) {
    // Times may repeat but not go back: 0, 0.5, 0.5, 1 passes, while 0.5, 0.4 fails. The first key
    // need not be at 0, nor the last at 1.
    if (!(finite(k.t) && k.t >= before && k.t <= 1)) return fail(std::string(name) + " key times must go up within 0 to 1");
    for (float v : values(k)) {
      if (!(finite(v) && v >= 0)) return fail(std::string(name) + " key at t " + json::format_plain(k.t) + " has a bad value");
    }
    before = k.t;
  }
  return {};
}

Status check_shape(const Shape& shape) {
  // A point shape has no values to check, so it matches no branch and passes.
  if (const auto* box = std::get_if<BoxShape>(&shape)) {
    for (float s : box->size) {
      if (!(finite(s) && s >= 0)) return fail("shape size must be 0 or more");
    }
  } else if (const auto* cone = std::get_if<ConeShape>(&shape)) {
    // The angle needs no finite test: NaN fails both comparisons and infinity is above 180.
    if (!(finite(cone->radius) && cone->radius >= 0 && cone->angle > 0 && cone->angle <= 180)) {
      return fail("cone angle must be above 0 up to 180, radius 0 or more");
    }
  } else if (const auto* sphere = std::get_if<SphereShape>(&shape)) {
    if (!(finite(sphere->radius) && sphere->radius >= 0)) return fail("shape radius must be 0 or more");
  }
  return {};
}

// The range rules in their order; the first broken one.
Status check_ranges(const EmitterText& e) {
  if (!(finite(e.rate) && e.rate >= 0 && e.rate <= 100000)) return fail("rate must be from 0 to 100000");
  if (e.rate == 0 && e.burst == 0) return fail("emits nothing: give a rate or a burst");
  if (!(finite(e.duration) && e.duration > 0)) return fail("duration must be above 0");
  if (Status p = check_pair("lifetime", e.lifetime); !p) return p;
  // check_pair has already shown that min is at most max, so this bound holds for both ends.
  if (e.lifetime[0] < 0.001f) return fail("lifetime min must be at least 0.001");
  if (Status p = check_pair("speed", e.speed); !p) return p;
  if (Status p = check_pair("rotation", e.rotation); !p) return p;
  if (Status p = check_pair("spin", e.spin); !p) return p;
  if (!(finite(e.drag) && e.drag >= 0)) return fail("drag must be 0 or more");
  if (!(finite(e.gravity) && finite(e.stretch) && e.stretch >= 0)) return fail("gravity must be a number and stretch 0 or more");
  const auto& d = e.direction;
  // The length only has to be above 0.0001, not 1. The vector is later copied as written, so [0,
  // 2, 0] keeps its length of 2.
  if (!(finite(d[0]) && finite(d[1]) && finite(d[2]) && std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) > 0.0001f)) {
    return fail("direction must be a vector that is not zero");
  }
  if (e.max < 1 || e.max > 50000) return fail("max must be from 1 to 50000");
  // A burst has to fit within max, including the default: a burst of 1200 with no max given is
  // refused against 1000.
  if (e.burst > e.max) return fail("burst " + std::to_string(e.burst) + " is above max " + std::to_string(e.max));
  if (Status p = check_shape(e.shape); !p) return p;
  // The lambdas present a key's values as an array, which lets check_keys loop over one size or
  // four colour channels alike.
  if (Status p = check_keys("size", e.size, [](const SizeKey& k) { return std::array<float, 1>{k.v}; }); !p) return p;
  return check_keys("color", e.color, [](const ColorKeyText& k) { return k.v; });
}

}  // namespace

Result<EmitterDef> read_emitter_def(std::string_view label, std::string_view json_text) {
  auto failed = [&](const std::string& message) { return fail(std::string(label) + ": " + message); };
  // This first parse is for syntax errors and for a top level that is not an object, which get
  // their own messages. The form then reads the same text again into fields.
  Result<json::Value> parsed = json::parse(json_text);
  if (!parsed) return failed(parsed.error().message);
  if (!parsed->is_object()) return failed("expected an object");
  Result<EmitterText> read = json::read_text<EmitterText>(json_text, emitter_form());
  if (!read) return failed(read.error().message);
  const EmitterText& e = *read;
  if (Status problem = check_ranges(e); !problem) return failed(problem.error().message);

  EmitterDef def;
  def.rate = e.rate;
  def.burst = e.burst;
  def.duration = e.duration;
  def.loop = e.loop;
  def.lifetime = {e.lifetime[0], e.lifetime[1]};
  def.shape = e.shape;
  def.speed = {e.speed[0], e.speed[1]};
  def.direction = e.direction;
  def.gravity = e.gravity;
  def.drag = e.drag;
  def.size = e.size;
  // Emptied first so that the appends below leave just the file's keys.
  def.color.clear();
  // The time moves from first to last: t 0.5 with v [1, 0, 0, 1] becomes {1, 0, 0, 1, 0.5}.
  for (const ColorKeyText& k : e.color) def.color.push_back({k.v[0], k.v[1], k.v[2], k.v[3], k.t});
  def.rotation = {e.rotation[0], e.rotation[1]};
  def.spin = {e.spin[0], e.spin[1]};
  def.blend = e.blend;
  def.stretch = e.stretch;
  def.max = e.max;
  def.space = e.space;
  def.seed = e.seed;
  return def;
}

}  // namespace hv::engine

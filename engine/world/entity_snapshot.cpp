/*
 * Turns an entity's JSON object into a flat EntitySnapshot, driven by one static table of fields.
 * The reader starts from a default snapshot, takes the id and prefab by hand, then walks the
 * table; each row's member type picks how its value is parsed. Rows marked as light read from the
 * nested light object and are skipped when there is none. The rows are read in table order into
 * the same snapshot, so a later row can depend on an earlier one. The colour and angle helpers
 * give the snapshot's defaults the same form as values read from JSON.
 */
#include "engine/world/entity_snapshot.h"
#include "platform/core/overloaded.h"

#include <limits>
#include <span>
#include <string_view>

#include "engine/math/color.h"
#include "engine/math/rotation.h"
#include "engine/world/entity_build.h"

namespace hv::engine {
namespace {

// Like the other take_ helpers, this writes only when the key is present with the right kind, so
// `out` must already hold its default.
void take_text(const json::Value& obj, std::string_view key, std::string& out) {
  const json::Value* v = obj.find(key);
  if (v && v->is_string()) out = std::string(v->as_string());
}

// Values arrive as doubles and are narrowed, so 0.6 becomes 0.6f, the same float as a new entity's
// roughness.
void take_float(const json::Value& obj, std::string_view key, float& out) {
  const json::Value* v = obj.find(key);
  if (v && v->is_number()) out = static_cast<float>(v->as_double());
}

// Numbers do not count as switches: a 1 or 0 in the JSON leaves `out` as it was.
void take_bool(const json::Value& obj, std::string_view key, bool& out) {
  const json::Value* v = obj.find(key);
  if (v && v->is_bool()) out = v->as_bool();
}

// All or nothing: [1, "a", 3] and [1, 2] both give nothing, so a caller never sees a half-filled
// triple.
std::optional<std::array<float, 3>> number_triple(const json::Value& v) {
  if (!v.is_array() || v.size() != 3) return std::nullopt;
  std::array<float, 3> out{};
  for (size_t i = 0; i < 3; ++i) {
    if (!v[i].is_number()) return std::nullopt;
    out[i] = static_cast<float>(v[i].as_double());
  }
  return out;
}

void take_triple(const json::Value& obj, std::string_view key, std::array<float, 3>& out) {
  const json::Value* v = obj.find(key);
  if (!v) return;
  if (auto t = number_triple(*v)) out = *t;
}

// Index 0 stands for a missing, non-text or unknown name as well as for the first name. That
// matches a new entity, whose body (None) and shape (Auto) are both 0.
uint64_t name_index(const json::Value* v, std::span<const std::string_view> names) {
  if (!v || !v->is_string()) return 0;
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == v->as_string()) return i;
  return 0;
}

// The value of one hex digit in either case, or -1 for any other character, which lets the caller
// reject the whole text.
int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The range from tab to carriage return also takes in line feed, vertical tab and form feed.
bool space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// A text that does not parse, such as "#fff", is treated like a missing one and gives the
// fallback.
Rgb8 colour_bytes(const json::Value* v, Rgb8 fallback) {
  if (!v || !v->is_string()) return fallback;
  return color_from_hex_text(v->as_string()).value_or(fallback);
}

// A whole number from 0 to 4294967295, written as an integer or not.
uint32_t tag_of(const json::Value* v) {
  if (!v || !v->is_number()) return 0;
  const double d = v->as_double();
  if (v->kind() == json::Kind::PosInt) {
    // Integers are compared in 64 bits before narrowing; 4294967297 gives 0 here, where a plain
    // cast would wrap it to 1.
    const uint64_t u = v->number().u;
    return u <= std::numeric_limits<uint32_t>::max() ? static_cast<uint32_t>(u) : 0;
  }
  // The bounds come first because casting a double outside the integer's range is undefined. The
  // round trip then drops fractions: 3.0 gives 3, while 2.5 comes back as 2 and is refused.
  if (d >= 0 && d <= std::numeric_limits<uint32_t>::max() && d == static_cast<double>(static_cast<uint64_t>(d)))
    return static_cast<uint32_t>(d);
  return 0;
}

}  // namespace

// White space goes before the '#' signs, so " ##ff8000 " reads as ff8000 and gives {255, 128, 0},
// but "# ff8000" keeps its inner space, has seven characters left and is refused.
std::optional<Rgb8> color_from_hex_text(std::string_view s) {
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  while (!s.empty() && s.front() == '#') s.remove_prefix(1);
  if (s.size() != 6) return std::nullopt;
  Rgb8 out{};
  for (size_t i = 0; i < 3; ++i) {
    int hi = hex(s[2 * i]), lo = hex(s[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // Two digits make at most 15 * 16 + 15 = 255, so the cast to a byte loses nothing.
    out[i] = static_cast<uint8_t>(hi * 16 + lo);
  }
  return out;
}

Rgb8 rgb8_of(Vec3 linear) { return {linear_to_srgb8(linear.x), linear_to_srgb8(linear.y), linear_to_srgb8(linear.z)}; }

// Rounding hides the float error of the conversion: the default light's 0.5235988 radians show as
// 30 and its 0.418879 as 24.
float shown_degrees(float radians) { return round3(radians * kRadToDeg); }

std::array<float, 3> shown_rotation(Quat rotation) { return quat_to_euler_degrees(rotation); }

namespace {

using S = EntitySnapshot;
constexpr std::pair<float, float> kUnit{0.0f, 1.0f};

// Row order matters to reading as well as to display: "type" must stay above "shadows", whose
// default depends on whether the light is a spot. Keys are unique only within their object;
// "color" appears twice, and the `light` flag tells the entity's tint from the light's colour.
const EntityField kFields[] = {
    {.key = "name", .label = "Name", .name = "Name", .member = &S::name, .widget_id = "halvern-editor-name"},
    {.key = "position", .label = "Position", .name = "Position", .section = FieldSection::Transform,
     .member = &S::position, .speed = 0.05f},
    {.key = "rotation", .label = "Rotation", .name = "Rotation", .section = FieldSection::Transform,
     .member = &S::rotation, .speed = 0.5f},
    {.key = "scale", .label = "Scale", .name = "Scale", .section = FieldSection::Transform, .member = &S::scale,
     .speed = 0.02f, .number_for_all = true},
    {.key = "mesh", .label = "Mesh", .name = "Mesh", .section = FieldSection::Surface, .member = &S::mesh,
     .widget_id = "halvern-editor-mesh", .list = FieldList::Meshes, .look = true},
    {.key = "material", .label = "Material", .name = "Material", .section = FieldSection::Surface,
     .member = &S::material, .widget_id = "halvern-editor-material", .list = FieldList::Materials},
    {.key = "color", .label = "Color", .name = "Color", .section = FieldSection::Surface, .member = &S::color,
     .look = true},
    {.key = "emissive", .label = "Emissive", .name = "Emissive", .section = FieldSection::Surface,
     .member = &S::emissive, .speed = 0.02f, .range = std::pair{0.0f, 100.0f}},
    {.key = "roughness", .label = "Roughness", .name = "Roughness", .section = FieldSection::Surface,
     .member = &S::roughness, .speed = 0.01f, .range = kUnit},
    {.key = "metallic", .label = "Metallic", .name = "Metallic", .section = FieldSection::Surface,
     .member = &S::metallic, .speed = 0.01f, .range = kUnit},
    {.key = "sway", .label = "Wind Sway", .name = "Wind Sway", .section = FieldSection::Surface, .member = &S::sway,
     .speed = 0.01f, .range = kUnit},
    {.key = "visible", .label = "Visible", .name = "Visible", .section = FieldSection::Surface, .member = &S::visible},
    {.key = "type", .label = "Type", .name = "Light Type", .section = FieldSection::Light, .member = &S::light_is_spot,
     .choices = kLightTypeNames, .widget_id = "halvern-editor-light-type", .light = true},
    {.key = "color", .label = "Color", .name = "Light Color", .section = FieldSection::Light,
     .member = &S::light_color, .light = true},
    {.key = "intensity", .label = "Intensity", .name = "Intensity", .section = FieldSection::Light,
     .member = &S::light_intensity, .speed = 0.1f, .range = std::pair{0.0f, 10000.0f}, .light = true},
    {.key = "range", .label = "Range", .name = "Range", .section = FieldSection::Light, .member = &S::light_range,
     .speed = 0.1f, .range = std::pair{0.1f, 1000.0f}, .light = true},
    {.key = "angle", .label = "Cone", .name = "Cone", .section = FieldSection::Light, .member = &S::light_angle,
     .speed = 0.5f, .range = std::pair{1.0f, 89.0f}, .light = true, .spot_only = true},
    {.key = "inner_angle", .label = "Inner Cone", .name = "Inner Cone", .section = FieldSection::Light,
     .member = &S::light_inner_angle, .speed = 0.5f, .range = std::pair{0.0f, 89.0f}, .light = true,
     .spot_only = true},
    {.key = "shadows", .label = "Shadows", .name = "Light Shadows", .section = FieldSection::Light,
     .member = &S::light_shadows, .light = true},
    {.key = "body", .label = "Body", .name = "Body", .section = FieldSection::Physics, .member = &S::body,
     .choices = kBodyNames, .widget_id = "halvern-editor-body"},
    {.key = "shape", .label = "Shape", .name = "Shape", .section = FieldSection::Physics, .member = &S::shape,
     .choices = kShapeNames, .widget_id = "halvern-editor-shape", .needs_body = true},
    {.key = "mass", .label = "Mass", .name = "Mass", .section = FieldSection::Physics, .member = &S::mass,
     .speed = 0.1f, .range = std::pair{0.0f, 100000.0f}, .tooltip = "0: from size", .needs_body = true},
    {.key = "friction", .label = "Friction", .name = "Friction", .section = FieldSection::Physics,
     .member = &S::friction, .speed = 0.01f, .range = std::pair{0.0f, 2.0f}, .needs_body = true},
    {.key = "bounce", .label = "Bounce", .name = "Bounce", .section = FieldSection::Physics, .member = &S::bounce,
     .speed = 0.01f, .range = kUnit, .needs_body = true},
    {.key = "sensor", .label = "Sensor", .name = "Sensor", .section = FieldSection::Physics, .member = &S::sensor,
     .needs_body = true},
    {.key = "lock_rotation", .label = "Upright", .name = "Lock Rotation", .section = FieldSection::Physics,
     .member = &S::lock_rotation, .needs_body = true},
    {.key = "tag", .label = "Tag", .name = "Tag", .section = FieldSection::Gameplay, .member = &S::tag, .speed = 1,
     .range = std::pair{0.0f, 4294967296.0f}},
    {.key = "script", .label = "Script", .name = "Script", .section = FieldSection::Gameplay, .member = &S::script,
     .widget_id = "halvern-editor-script", .list = FieldList::Scripts, .empty_is_null = true},
};

// One field read from its object; a member missing or of the wrong kind
// keeps the record's value.
void read_field(const EntityField& f, const json::Value& obj, EntitySnapshot& s) {
  // Looked up once for the handlers below that inspect the value's kind themselves; it is null
  // when the key is absent.
  const json::Value* v = obj.find(f.key);
  // The member's type selects the handler, so a new type added to FieldMember needs one here too
  // or this will not compile.
  std::visit(Overloaded{
                 [&](std::string S::*m) { take_text(obj, f.key, s.*m); },
                 [&](float S::*m) { take_float(obj, f.key, s.*m); },
                 [&](uint32_t S::*m) { s.*m = tag_of(v); },
                 [&](std::array<float, 3> S::*m) {
                   // With number_for_all, a scale of 2 becomes {2, 2, 2}. A position of 2 goes to
                   // take_triple instead, which ignores it because it is not an array.
                   if (v && v->is_number() && f.number_for_all) {
                     const float n = static_cast<float>(v->as_double());
                     s.*m = {n, n, n};
                   } else {
                     take_triple(obj, f.key, s.*m);
                   }
                 },
                 [&](Rgb8 S::*m) { s.*m = colour_bytes(v, s.*m); },
                 [&](bool S::*m) {
                   // Without choices the member is a plain JSON switch. With them it is a choice
                   // between two names, and true means the second.
                   if (f.choices.empty()) return take_bool(obj, f.key, s.*m);
                   // This assigns in every case, so a missing or unknown type reads as false, a
                   // point light, which is also the default light's kind. The size test guards the
                   // access to choices[1].
                   s.*m = v && v->is_string() && f.choices.size() > 1 && v->as_string() == f.choices[1];
                 },
                 [&](uint64_t S::*m) { s.*m = name_index(v, f.choices); },
                 // Shadows a light does not say: a spot's are on, a point's off.
                 [&](uint8_t S::*m) {
                   // A light given only as {"type": "spot"} ends with shadows on, since its type
                   // row has already set light_is_spot. An entity without a light object never
                   // gets here and keeps the value 2, no light.
                   if (v && v->is_bool()) s.*m = v->as_bool() ? kShadowsOn : kShadowsOff;
                   else s.*m = s.light_is_spot ? kShadowsOn : kShadowsOff;
                 },
             },
             f.member);
}

}  // namespace

// The span views a static table, so callers may keep it and the rows' addresses for as long as the
// program runs.
std::span<const EntityField> entity_fields() { return kFields; }

std::optional<EntitySnapshot> entity_snapshot_from_json(const json::Value& value) {
  if (!value.is_object()) return std::nullopt;
  const json::Value* id = value.find("id");
  // The id is the one member without a default; a negative, fractional or text id rejects the
  // whole entity.
  if (!id || id->kind() != json::Kind::PosInt) return std::nullopt;
  EntitySnapshot s;
  s.id = id->number().u;
  // The prefab is read by hand because it has no row in the table, and so is not an editable
  // field.
  take_text(value, "prefab", s.prefab);
  const json::Value* light = value.find("light");
  // Only an object counts as a light; null or `true` leaves the light members at their defaults.
  const bool has_light = light && light->is_object();
  for (const EntityField& f : kFields) {
    // Light rows look in the nested object, never in the entity itself. Without one, intensity and
    // the rest keep kDefaultLight's values, so light_shadows is what tells that there is no light.
    if (!f.light) read_field(f, value, s);
    else if (has_light) read_field(f, *light, s);
  }
  return s;
}

}  // namespace hv::engine

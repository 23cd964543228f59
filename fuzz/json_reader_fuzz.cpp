// Fuzz target for the JSON reader, writer and record readers: any input must
// give a value or a message, never a crash or a hang, and what the writer
// makes of a value must read back as the same value.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "json/names/suggest.h"
#include "json/read/messages.h"
#include "json/read/read.h"
#include "json/text/reader.h"
#include "platform/text/quote.h"

namespace json = hv::json;

namespace fuzz {

using Vec3 = std::array<float, 3>;

struct Entry {
  std::string name;
  std::optional<double> left;
  std::optional<std::uint32_t> stacks;
};
json::Form<Entry> json_form(json::Tag<Entry>) {
  static const auto form = json::record<Entry>("Entry", {
      {"name", &Entry::name, json::required},
      {"left", &Entry::left},
      {"stacks", &Entry::stacks},
  });
  return form;
}

struct Full {
  std::string def;
  float speed = 1;
};
json::Form<Full> json_form(json::Tag<Full>) {
  static const auto form = json::record<Full>("Full", {{"def", &Full::def, json::required}, {"speed", &Full::speed}});
  return form;
}

enum class Mode { A, B, C };
json::Form<Mode> json_form(json::Tag<Mode>) {
  static const auto form = json::unit_enum<Mode>("Mode", {{"a", Mode::A}, {"b", Mode::B}, {"c", Mode::C}});
  return form;
}

// One alternative of Feature, chosen by the text under "kind": {"kind":"hill","at":[1,2]} is a
// Hill, and its radius may be left out.
struct Hill {
  std::array<float, 2> at{};
  float radius = 0;
};
struct Path {
  std::vector<std::array<float, 2>> path;
  std::optional<float> width;
};
using Feature = std::variant<Hill, Path>;
// Takes no Tag, unlike the json_form functions, and is handed over by name: for Record's feature
// field and for the read at the end of the fuzz target.
json::Form<Feature> feature_form() {
  static const auto form = json::tagged<Feature>("Feature", "kind", {
      {"hill", json::record<Hill>("Feature::Hill", {{"at", &Hill::at, json::required}, {"radius", &Hill::radius}},
                                  {.variant = true})},
      {"path", json::record<Path>("Feature::Path", {{"path", &Path::path, json::required}, {"width", &Path::width}},
                                  {.variant = true})},
  });
  return form;
}

// Reduces any number to 0 or 1, so 2.5 reads as 1 and -3 as 0. Both results read back as
// themselves once write_level has written them.
hv::Result<int> read_level(const json::Value& v) {
  if (!v.is_number()) return hv::fail("level must be a number, not " + json::to_text(v));
  return static_cast<int>(v.as_double() > 0 ? 1 : 0);
}
json::Value write_level(const int& v) { return json::Value(v); }

// A field added here must be one whose written text reads back, or the round-trip checks in the
// fuzz target end the run.
struct Record {
  std::optional<std::string> name;
  std::optional<Vec3> position;
  // No tag tells the two apart, only their shape: 2 is a float, [1, 2, 3] a Vec3.
  std::optional<std::variant<float, Vec3>> scale;
  std::optional<std::uint64_t> big;
  std::int32_t small = 0;
  bool flag = false;
  std::optional<std::map<std::string, json::Value>> vars;
  std::optional<std::map<std::string, double>> stats;
  std::optional<std::vector<Entry>> effects;
  std::optional<std::variant<std::string, Full>> ai;
  Mode mode = Mode::A;
  std::optional<Feature> feature;
  std::optional<int> level;
  std::vector<std::pair<std::string, json::Value>> rows;
};
json::Form<Record> json_form(json::Tag<Record>) {
  using R = Record;
  static const auto form = json::record<R>("Record", {
      {"name", &R::name},
      {"position", &R::position},
      {"scale", &R::scale, json::untagged<std::variant<float, Vec3>>("Scale")},
      {"big", &R::big, json::usize()},
      {"small", &R::small},
      {"flag", &R::flag, json::null_keeps_default},
      {"vars", &R::vars},
      {"stats", &R::stats},
      {"effects", &R::effects},
      {"ai", &R::ai, json::untagged<std::variant<std::string, Full>>("Ai")},
      {"mode", &R::mode},
      {"feature", &R::feature, feature_form()},
      {"level", &R::level, json::custom<int>("a level", read_level, write_level)},
      {"rows", &R::rows},
  });
  return form;
}

}  // namespace fuzz

namespace {

// Aborts rather than asserts, so a failed check also ends the run in a build with NDEBUG.
void check(bool ok) {
  if (!ok) std::abort();
}

// Numbers beyond the 32-bit float range become infinities in f32 fields, which
// are written as null and are then refused: the one sanctioned way for a
// written record not to read back.
bool has_huge_number(const json::Value& v) {
  // Looks at numbers at any depth, whichever field they would land in, if any. 1e39 counts and
  // 3.4e38 does not; nor does the largest float itself, since the comparison is strict.
  switch (v.kind()) {
    case json::Kind::Array:
      for (const json::Value& item : v.items()) {
        if (has_huge_number(item)) return true;
      }
      return false;
    case json::Kind::Object:
      for (const json::Member& m : v.members()) {
        if (has_huge_number(m.value)) return true;
      }
      return false;
    default:
      return v.is_number() && std::fabs(v.as_double()) > 3.4028234663852886e38;
  }
}

// The text of a value with every object in key order.
std::string canonical(const json::Value& v) {
  // The order comes from the trip through parse. Text that parse refuses is returned as it was
  // written.
  std::string text = json::to_text(v);
  auto sorted = json::parse(text);
  return sorted ? json::to_text(*sorted) : text;
}

// A refusal must say something. Its text then serves as an arbitrary name for suggest_name, whose
// answer is ignored.
void use_message(const std::string& message) {
  check(!message.empty());
  (void)json::suggest_name(message);
}

}  // namespace

// Takes the same bytes down two paths, parsed to a value and then read as a record, and read as a
// record straight from the text, then compares the results. `value` outlives the first part
// because the later checks need it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);

  auto value = json::parse(text);
  if (value) {
    for (json::Style style : {json::Style::Compact, json::Style::Pretty}) {
      std::string written = json::to_text(*value, style);
      auto again = json::parse(written);
      // Three promises: the written text parses, gives an equal value, and is written as the same
      // text again, in both styles.
      check(again.has_value());
      check(*again == *value);
      check(json::to_text(*again, style) == written);
    }
    (void)json::found(*value);
    auto record = json::read<fuzz::Record>(*value);
    if (record) {
      json::Value out = json::to_value(*record);
      // The original value is asked about huge numbers, not `out`: for {"position":[1e39,0,0]},
      // `out` has null where the number was.
      check(json::read<fuzz::Record>(out).has_value() || has_huge_number(*value));
    } else {
      use_message(record.error().message);
    }
  } else {
    use_message(value.error().message);
  }

  auto from_text = json::read_text<fuzz::Record>(text);
  if (from_text) {
    std::string written = json::to_text(*from_text, json::Style::Pretty);
    // `value` is tested before it is dereferenced because it may hold an error; without a value
    // there is no excuse for a record that fails to read back.
    check(json::read_text<fuzz::Record>(written).has_value() || (value && has_huge_number(*value)));
    // The text reader accepts nothing the value reader refuses, and both
    // give the same record (free maps kept in written order aside).
    check(value.has_value());
    auto from_value = json::read<fuzz::Record>(*value);
    check(from_value.has_value());
    // The record types define no ==, so their written forms are compared, in key order because the
    // two readers may keep the entries of a free map in different orders.
    check(canonical(json::to_value(*from_text)) == canonical(json::to_value(*from_value)));
  } else {
    use_message(from_text.error().message);
  }
  auto feature = json::read_text<fuzz::Feature>(text, fuzz::feature_form());
  if (!feature) use_message(feature.error().message);

  (void)quote(text);
  // At most 63 bytes, split into 31 and 32, which bounds the work; an empty input gives two empty
  // names.
  if (size < 64) (void)json::edit_distance(text.substr(0, size / 2), text.substr(size / 2));
  return 0;
}

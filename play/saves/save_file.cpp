#include "play/saves/save_file.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>

#include "json/read/read.h"
#include "json/text/writer.h"

namespace hv::play {
namespace {

// The nearest finite 32-bit float: a number beyond the range is its end,
// NaN is 0. JSON holds no infinity or NaN, and `time` written as null
// would make a save that no longer loads.
float finite_time(float v) {
  if (std::isnan(v)) return 0;
  return std::clamp(v, -std::numeric_limits<float>::max(), std::numeric_limits<float>::max());
}

// A 32-bit float written with the fewest digits that read back as the same
// float, where the widened 64-bit value would show its binary tail; read
// and written finite.
class ShortFloatForm final : public json::FormBase {
 public:
  ShortFloatForm() : FormBase(json::f32().base()->expecting()) {}
  bool read(const json::Value& in, void* out, json::ReadContext& cx) const override {
    if (!json::f32().base()->read(in, out, cx)) return false;
    float& v = *static_cast<float*>(out);
    v = finite_time(v);
    return true;
  }
  json::Value write(const void* in) const override {
    const float v = finite_time(*static_cast<const float*>(in));
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
    double shortest = v;
    if (ec == std::errc()) std::from_chars(buffer, end, shortest);
    return json::Value(shortest);
  }
};

json::Form<float> short_float() {
  static const json::Form<float> form(json::detail::keep(std::make_unique<ShortFloatForm>()));
  return form;
}

}  // namespace

json::Form<SaveUi> json_form(json::Tag<SaveUi>) {
  static const json::Field<SaveUi> fields[] = {
      {"state", &SaveUi::state, json::required},
      {"open", &SaveUi::open, json::required},
  };
  static const auto form = json::record<SaveUi>("SaveUi", fields, {.declaration_order = true});
  return form;
}

json::Form<SaveFile> json_form(json::Tag<SaveFile>) {
  static const json::Field<SaveFile> fields[] = {
      {"format", &SaveFile::format, json::required},
      {"game_version", &SaveFile::game_version, json::required},
      {"saved_at", &SaveFile::saved_at, json::required},
      {"scene", &SaveFile::scene, json::required},
      {"time", &SaveFile::time, json::required, short_float()},
      {"world", &SaveFile::world, json::required},
      {"game", &SaveFile::game, json::required},
      {"ui", &SaveFile::ui, json::required},
      {"quests", &SaveFile::quests},
      {"inventories", &SaveFile::inventories},
      {"cells", &SaveFile::cells},
      {"sky", &SaveFile::sky},
      {"extra", &SaveFile::extra},
  };
  static const auto form =
      json::record<SaveFile>("SaveFile", fields, {.absent_as_null = true, .declaration_order = true});
  return form;
}

json::Value save_file_value(const SaveFile& save) { return json::to_value(save); }

std::string save_file_text(const SaveFile& save) {
  std::string text = json::to_text(save_file_value(save), json::Style::Pretty);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

Result<SaveFile> read_save_file(const json::Value& document) { return json::read<SaveFile>(document); }

JsonMap json_map_of(const json::Value& object) {
  JsonMap out;
  for (const json::Member& m : object.members()) out.emplace(std::string(m.name()), m.value);
  return out;
}

json::Value json_object_of(JsonMap map) {
  json::Value out = json::Value::object();
  for (auto& [key, value] : map) out.set(key, std::move(value));
  return out;
}

uint64_t wall_clock_ms() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return ms < 0 ? 0 : static_cast<uint64_t>(ms);
}

}  // namespace hv::play

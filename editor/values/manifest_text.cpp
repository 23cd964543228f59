/*
 * Writes game.json from the settings form in a stable layout, so that a save changes only the
 * lines whose values changed. The edited keys are laid over a copy of the object that was read,
 * and that copy is then printed in a fixed key order. The form itself is not touched, so it still
 * counts as changed until mark_project_settings_saved is called on it.
 */
#include <algorithm>
#include <array>
#include <cmath>

#include "editor/values/manifest_text.h"
#include "json/text/writer.h"

namespace hv::editor {

namespace {

// Holds every key of GameSettingsForm::kTextKeys plus "window" and "save_version". A key left out
// would still be written, but among the sorted others.
constexpr std::array<std::string_view, 10> kKeyOrder = {"title",   "scene",   "script",    "window", "save_version",
                                                        "language", "version", "company", "copyright", "icon"};

bool flat_array(const json::Value& v) {
  if (!v.is_array()) return false;
  return std::all_of(v.items().begin(), v.items().end(), [](const json::Value& e) {
    return e.is_null() || e.is_bool() || e.is_number() || e.is_string();
  });
}

// An array of plain values gets a space after each comma, as in [1600, 900]; an object or nested
// array is written by json::to_text as it is.
std::string value_text(const json::Value& v) {
  if (!flat_array(v)) return json::to_text(v);
  std::string out = "[";
  for (size_t i = 0; i < v.size(); ++i) {
    if (i) out += ", ";
    out += json::to_text(v[i]);
  }
  return out + "]";
}

std::string_view trimmed(std::string_view t) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!t.empty() && space(t.front())) t.remove_prefix(1);
  while (!t.empty() && space(t.back())) t.remove_suffix(1);
  return t;
}

// Clamping to 9e18 in double comes before the cast, because casting a double outside int64_t's
// range is undefined. Infinity is caught the same way and NaN gives `lo`. For a window side,
// 1600.4 gives 1600 and 100 gives 320.
int64_t rounded(float v, int64_t lo, int64_t hi) {
  if (std::isnan(v)) return lo;
  return std::clamp<int64_t>(int64_t(std::clamp<double>(std::round(double(v)), -9e18, 9e18)), lo, hi);
}

}  // namespace

std::string manifest_text(const json::Value& object) {
  // The pointers refer into `object`, so it must not change while the lines are built.
  std::vector<std::pair<std::string, const json::Value*>> lines;
  if (object.is_object()) {
    for (std::string_view key : kKeyOrder)
      if (const json::Value* v = object.find(key)) lines.emplace_back(std::string(key), v);
    std::vector<std::pair<std::string, const json::Value*>> others;
    for (const json::Member& m : object.members())
      if (std::find(kKeyOrder.begin(), kKeyOrder.end(), m.name()) == kKeyOrder.end())
        others.emplace_back(std::string(m.name()), &m.value);
    std::sort(others.begin(), others.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    lines.insert(lines.end(), others.begin(), others.end());
  }
  if (lines.empty()) return "{}\n";
  std::string out = "{\n";
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out += ",\n";
    out += "  " + json::to_text(json::Value(lines[i].first)) + ": " + value_text(*lines[i].second);
  }
  return out + "\n}\n";
}

std::optional<std::string> game_json_text(const GameSettingsForm& form) {
  if (!project_settings_changed(form)) return std::nullopt;
  // Starting from the object as read keeps the members the form does not show.
  json::Value object = form.parsed.is_object() ? form.parsed : json::Value::object();
  for (size_t i = 0; i < GameSettingsForm::kTextKeys.size(); ++i) {
    // An untouched text is skipped, so its key keeps the exact value it had, even one that is not
    // a string.
    if (form.texts[i] == form.loaded_texts[i]) continue;
    const std::string_view text = trimmed(form.texts[i]);
    // A text cleared or left with only white space removes its key instead of storing "".
    if (text.empty())
      object.erase(GameSettingsForm::kTextKeys[i]);
    else
      object.set(GameSettingsForm::kTextKeys[i], json::Value(text));
  }
  // Both sides are written even when one changed, since "window" is a single array.
  if (float_differs(form.window_width, form.loaded_width) || float_differs(form.window_height, form.loaded_height))
    object.set("window", json::Value::array({json::Value(rounded(form.window_width, 320, 7680)),
                                             json::Value(rounded(form.window_height, 320, 7680))}));
  if (float_differs(form.save_version, form.loaded_save_version))
    object.set("save_version", json::Value(rounded(form.save_version, 1, INT64_MAX)));
  return manifest_text(object);
}

std::string manifest_error_text(std::string_view error) {
  // Errors from game_settings_form_from_text already begin this way and must not get the prefix
  // twice.
  if (error.starts_with("game.json")) return std::string(error);
  return "game.json: " + std::string(error);
}

}  // namespace hv::editor

#pragma once
// The starter games the window tests run, made lighter where a test does not
// look at what they drop: global illumination traces the scene on the CPU
// all the time a window runs, about half of what a window test's process
// spends, bloom's passes are about a sixth of a frame and the sun's shadow
// layers about a quarter of the editor's; no test of the editor's or the
// Workshop's windows reads any of them.

#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>

#include "json/text/reader.h"
#include "json/text/writer.h"
#include "platform/fs/files.h"

namespace hv::shell::testing {

// Sets values of the lighting of the game's main scene; false when the
// scene could not be read or written.
inline bool with_lighting(const std::filesystem::path& game,
                          std::initializer_list<std::pair<const char*, json::Value>> values) {
  const std::filesystem::path scene = game / "scenes" / "main.json";
  Result<std::string> text = read_file(scene);
  if (!text) return false;
  Result<json::Value> value = json::parse(*text);
  if (!value || !value->is_object()) return false;
  json::Value& lighting = (*value)["lighting"];
  if (!lighting.is_object()) lighting = json::Value::object();
  for (const auto& [key, v] : values) lighting.set(key, v);
  return bool(write_file_atomic(scene, json::to_text(*value) + "\n"));
}

// Sets "gi": 0 and "bloom": 0 in the lighting of the game's main scene.
inline bool without_gi_and_bloom(const std::filesystem::path& game) {
  return with_lighting(game, {{"gi", 0}, {"bloom", 0}});
}

// Without the sun's shadows too, for a test that reads no pixel of the
// world: its shadow layers are about a quarter of the editor's frame.
inline bool without_gi_bloom_or_shadows(const std::filesystem::path& game) {
  return with_lighting(game, {{"gi", 0}, {"bloom", 0}, {"shadows", false}});
}

}  // namespace hv::shell::testing

#pragma once
// What a changed project file asks to be reloaded. Paths are relative to
// the project folder with "/" separators, compared byte for byte.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace hv::play {

enum class ChangeKind : uint8_t {
  Project,
  Models,
  Sounds,
  TexturesAndMaterials,
  Screens,
  DataTables,
  StatsAndEffects,
  Particles,
  Ai,
  AnimationGraphs,
  Motions,
  Weather,
  Navigation,
  Cell,  // carries the path
  InputBindings,
  Translations,
  Dialogue,
  QuestDefinitions,
  Prefabs,
  Sequences,
  AudioConfigFile,
  Ragdolls,
  Script,  // carries the path
};

struct Change {
  ChangeKind kind = ChangeKind::Project;
  std::string path;  // Cell and Script only
  bool operator==(const Change&) const = default;
};

// The change a path makes, or nothing for a path no reload needs.
// `cells_folder` is the scene's cells folder (no trailing "/"), if any.
std::optional<Change> classify_changed_path(const std::optional<std::string>& cells_folder, std::string_view path);

}  // namespace hv::play

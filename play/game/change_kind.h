#pragma once
// What a changed project file asks to be reloaded. Paths are relative to
// the project folder with "/" separators, compared byte for byte; which
// files belong to which kind is said by the kinds' rows (kind_registry.h).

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
  TextKeys,  // no file of its own: the translation-key check, run after what it reads
  Prefabs,
  Sequences,
  AudioConfigFile,
  Ragdolls,
  Script,  // carries the path
};
// The last kind; each kind up to it has a row of its own.
inline constexpr ChangeKind kLastChangeKind = ChangeKind::Script;

struct Change {
  ChangeKind kind = ChangeKind::Project;
  std::string path;  // Cell and Script only
  bool operator==(const Change&) const = default;
};

// The change a path makes, or nothing for a path no reload needs.
// `cells_folder` is the scene's cells folder (no trailing "/"), if any.
std::optional<Change> classify_changed_path(const std::optional<std::string>& cells_folder, std::string_view path);

}  // namespace hv::play

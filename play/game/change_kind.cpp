#include "play/game/change_kind.h"

#include <array>
#include <utility>

namespace hv::play {

namespace {

constexpr std::array<std::pair<std::string_view, ChangeKind>, 20> kFolders = {{
    {"scenes/", ChangeKind::Project},
    {"models/", ChangeKind::Models},
    {"sounds/", ChangeKind::Sounds},
    {"textures/", ChangeKind::TexturesAndMaterials},
    {"materials/", ChangeKind::TexturesAndMaterials},
    {"ui/", ChangeKind::Screens},
    {"data/", ChangeKind::DataTables},
    {"effects/", ChangeKind::StatsAndEffects},
    {"particles/", ChangeKind::Particles},
    {"ai/", ChangeKind::Ai},
    {"anims/", ChangeKind::AnimationGraphs},
    {"motions/", ChangeKind::Motions},
    {"weather/", ChangeKind::Weather},
    {"cells/", ChangeKind::Cell},
    {"lang/", ChangeKind::Translations},
    {"dialogue/", ChangeKind::Dialogue},
    {"quests/", ChangeKind::QuestDefinitions},
    {"prefabs/", ChangeKind::Prefabs},
    {"sequences/", ChangeKind::Sequences},
    {"ragdolls/", ChangeKind::Ragdolls},
}};

constexpr std::array<std::pair<std::string_view, ChangeKind>, 5> kFiles = {{
    {"game.json", ChangeKind::Project},
    {"nav.json", ChangeKind::Navigation},
    {"input.json", ChangeKind::InputBindings},
    {"stats.json", ChangeKind::StatsAndEffects},
    {"audio.json", ChangeKind::AudioConfigFile},
}};

// The seven kinds whose definitions may also sit in one root file.
constexpr std::array<std::string_view, 7> kBundles = {"ai", "effects", "sounds", "prefabs", "models", "materials",
                                                      "particles"};

std::optional<Change> with_path(ChangeKind kind, std::string_view path) {
  if (kind == ChangeKind::Cell || kind == ChangeKind::Script) return Change{kind, std::string(path)};
  return Change{kind, {}};
}

}  // namespace

std::optional<Change> classify_changed_path(const std::optional<std::string>& cells_folder, std::string_view path) {
  if (cells_folder && path.size() > cells_folder->size() && path.starts_with(*cells_folder) &&
      path[cells_folder->size()] == '/')
    return Change{ChangeKind::Cell, std::string(path)};
  if (path.ends_with(".json")) {
    const std::string_view stem = path.substr(0, path.size() - 5);
    for (std::string_view bundle : kBundles)
      if (stem == bundle) return classify_changed_path(std::nullopt, std::string(bundle) + "/");
  }
  if (path.size() < 3) return std::nullopt;
  for (const auto& [name, kind] : kFiles)
    if (path == name) return with_path(kind, path);
  if (path.starts_with("extensions/")) {
    const std::string_view rest = path.substr(11);
    // Extension scripts are Luau; they are decided here, before the rule
    // for other .luau files.
    if ((path.ends_with(".luau") && rest.size() >= 5) ||
        (path.ends_with("/extension.json") && rest.size() >= 15))
      return Change{ChangeKind::Project, {}};
    return std::nullopt;
  }
  for (const auto& [folder, kind] : kFolders) {
    if (path.starts_with(folder)) return with_path(kind, path);
  }
  if (path.ends_with(".luau")) return Change{ChangeKind::Script, std::string(path)};
  return std::nullopt;
}

}  // namespace hv::play

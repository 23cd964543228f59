#include "play/game/cell_check.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>

#include "platform/fs/project_file.h"
#include "platform/text/utf8.h"
#include "play/cells/cell_file.h"
#include "play/cells/cell_key.h"
#include "play/cells/cells_command.h"
#include "play/game/check_game.h"
#include "play/game/game.h"
#include "play/game/kind_registry.h"
#include "play/project_files/data_bundle.h"
#include "play/scene/apply_scene.h"
#include "play/script/entity_spawn.h"

namespace hv::play {

namespace {

// "<stem>.json" whose stem names a cell.
std::optional<CellKey> cell_of_file_name(std::string_view name) {
  if (!name.ends_with(".json")) return std::nullopt;
  return parse_cell_key(name.substr(0, name.size() - 5));
}

// The names in a folder of the project (not its subfolders' contents), in
// byte order; nothing when it cannot be listed. Names that are not UTF-8
// come as empty texts.
std::optional<std::vector<std::string>> list_folder_names(const std::filesystem::path& project,
                                                          std::string_view relative) {
  Result<ProjectFile> opened = open_project_folder(project, relative, false);
  if (!opened) return std::nullopt;
  const int fd = ::dup(opened->fd());
  if (fd < 0) return std::nullopt;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return std::nullopt;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    names.emplace_back(lossy_utf8(name) == name ? name : std::string_view());
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

std::vector<std::string> check_cell_file(const engine::Engine& engine, CellKey cell, float size,
                                         std::string_view label, std::string_view text) {
  ParsedCell parsed = parse_cell_file(text, label, cell, size);
  std::vector<std::string> out = std::move(parsed.errors);
  for (const auto& [index, desc] : parsed.entities) {
    Result<engine::EntityRecord> record = validate_entity_desc(engine, desc);
    if (record) continue;
    std::string who = std::string(label) + ": entity " + std::to_string(index);
    if (desc.name) who += " (" + *desc.name + ")";
    out.push_back(who + ": " + record.error().message);
  }
  return out;
}

void Game::check_changed_cell(engine::Engine& engine, const std::string& path) {
  const std::optional<CellsDesc>& settings = scene.cell_state.settings;
  if (!settings) return;
  const std::string dir = normalize_slashes(settings->dir);
  std::optional<CellKey> cell;
  if (path.size() > dir.size() + 1 && path.starts_with(dir) && path[dir.size()] == '/')
    cell = cell_of_file_name(std::string_view(path).substr(dir.size() + 1));
  if (!cell || std::string_view(path).substr(dir.size() + 1).find('/') != std::string_view::npos) {
    report_error(cell_file_naming_text(path, false));
    return;
  }
  if (Result<std::string> text = read_project_text(folder, path))
    for (std::string& problem : check_cell_file(engine, *cell, settings->size, path, *text))
      report_error(std::move(problem));
  if (std::optional<std::string> held = hold_changed_cell(scene.cell_state, *cell, path))
    report_error(std::move(*held));
}

void check_cells_folder(Game& game, engine::Engine& engine) {
  const std::optional<CellsDesc>& settings = game.scene.cell_state.settings;
  if (!settings) return;
  const std::string dir = normalize_slashes(settings->dir);
  std::optional<std::vector<std::string>> names = list_folder_names(game.folder, dir);
  if (!names) return;
  for (const std::string& name : *names) {
    const std::string label = dir + "/" + name;
    if (std::optional<CellKey> cell = cell_of_file_name(name)) {
      Result<std::string> text = read_project_text(game.folder, label);
      if (!text) {
        game.report_error(label + ": " + text.error().message);
        continue;
      }
      for (std::string& problem : check_cell_file(engine, *cell, settings->size, label, *text))
        game.report_error(std::move(problem));
    } else if (name.ends_with(".json")) {
      game.report_error(cell_file_naming_text(label, true));
    }
  }
}

namespace {
constexpr FolderClaim kCellFolders[] = {{"cells"}};
}  // namespace

// A changed cell file is checked, never applied: a cell with state waits
// for the cells command's reset.
extern const KindRow kCellRow{
    .kind = ChangeKind::Cell,
    .name = "cell file",
    .folders = kCellFolders,
    .scene_cells_folder = true,
    .carries_path = true,
    .loads_with_project = false,
    .line = "Checking ",
    .load = [](const KindLoad& l) { l.game.check_changed_cell(l.engine, std::string(l.path)); },
};

}  // namespace hv::play

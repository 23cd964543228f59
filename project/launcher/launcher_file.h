#pragma once
// The launcher's settings file, launcher.toml in "Halvern Engine/config" of
// the roaming application-data folder. The engine only reads it, once, when
// its window is first made, to draw its interface in the launcher's
// appearance; everything else in it is checked and dropped. A file that does
// not parse or fit is moved to launcher.toml.bak so it is not read again.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/result.h"

namespace hv::project {

enum class Appearance { Dark, Light, System };
enum class ProjectTemplate { Empty, Flat3d, Vr };

struct LauncherSettings {
  std::filesystem::path projects_dir;  // required whenever [settings] is given
  std::string editor = "code";
  bool intro = true;
  std::vector<std::filesystem::path> hidden;
  std::uint64_t crash_seen = 0;
  std::optional<float> details_width;
  bool scan_on_start = true;
  bool announce_found = false;
  bool crash_reports = true;
  bool open_fullscreen = true;
  bool loading_screen = true;
  Appearance appearance = Appearance::Dark;
};

// One project of the creator's list.
struct LauncherProject {
  std::string name;
  std::filesystem::path path;
  std::string engine;
  ProjectTemplate template_kind = ProjectTemplate::Empty;
  bool has_server = false;
  std::uint64_t last_opened = 0;
  bool favorite = false;
};

struct LauncherFile {
  LauncherSettings settings;
  std::vector<LauncherProject> projects;
};

// The file as read, with where it was looked for (nothing when the
// application-data folders are unknown).
struct LauncherRead {
  LauncherFile file;
  std::optional<std::filesystem::path> path;
};

// "Halvern Projects" in the local application-data folder, else in the
// Documents folder, else the relative "Halvern Projects".
std::filesystem::path default_projects_folder();

// The default settings and an empty project list.
LauncherFile default_launcher_file();

// A TOML text read as a LauncherFile: unknown keys are ignored at every
// level; a wrong type, a missing required key, a negative count or an
// unlisted appearance or template (letter case counts) is an error naming
// the record ("struct Settings", "struct ProjectEntry").
Result<LauncherFile> read_launcher_text(std::string_view text);

// Finds, reads and checks launcher.toml. No file, or a folder or a link of
// that name, gives the defaults; an unreadable file is an error and stays;
// a file that does not parse or fit is an error and is moved to
// launcher.toml.bak (replacing an older one; a failed move is ignored).
// Errors begin with the file's path.
Result<LauncherRead> load_launcher_file();

enum class UiTheme { Dark, Light };

// The built-in theme the engine's interface takes at start: light only when
// the launcher's appearance is "light", dark for everything else, errors
// included. Nothing is shown or logged.
UiTheme launcher_theme();

}  // namespace hv::project

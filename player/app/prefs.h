#pragma once
// The launcher's four settings in prefs.json in its data folder, the
// projects folder they choose, and whether the engine program lies beside
// the launcher.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/result.h"

namespace hv::player {

struct LauncherPrefs {
  bool show_engine_tab = true;
  std::optional<std::filesystem::path> projects_dir;
  std::string theme = "dark";  // only "light" is light
  std::string content_max = "16+";

  bool operator==(const LauncherPrefs&) const = default;
};

// "Halvern Rire" in the local application-data folder; the relative
// "Halvern Rire" when that folder is unknown.
std::filesystem::path launcher_data_folder();
std::filesystem::path prefs_path();

// The file's text read as the record: an object of the four keys (others
// skipped, any value) or an array of up to four values in field order;
// none for anything else (bad JSON, a wrong type, a key twice, a fifth
// value, trailing text).
std::optional<LauncherPrefs> parse_prefs(std::string_view text);

// What a missing or unreadable file gives: the Engine tab only when the
// engine program lies beside the launcher.
LauncherPrefs default_prefs(bool engine_beside);

// Reads prefs.json; never fails. `program` is the launcher's own file.
LauncherPrefs load_prefs(const std::optional<std::filesystem::path>& program);

// The text save_prefs writes: one key a line in field order, no
// projects_dir when absent, no line feed after the closing brace; none
// when projects_dir is not UTF-8.
std::optional<std::string> prefs_text(const LauncherPrefs& prefs);

// Writes prefs.json atomically; the error is "prefs dir: …",
// "prefs encode: path contains invalid UTF-8 characters" or
// "prefs write: …".
Status save_prefs(const LauncherPrefs& prefs);

// projects_dir when set and not empty, else the default projects folder.
std::filesystem::path default_projects_dir(const LauncherPrefs& prefs);

// The engine program's names, in the order they are looked for.
inline constexpr std::string_view kEngineProgramNames[] = {"halvern-play.exe", "halvern-play", "halvern.exe",
                                                           "halvern"};

// Whether a regular file (links followed) is at `path`.
bool regular_file_at(const std::filesystem::path& path);

// Whether one of those names is a regular file (links followed) in the
// folder of `program`; false without one.
bool find_editor_exe(const std::optional<std::filesystem::path>& program);

}  // namespace hv::player

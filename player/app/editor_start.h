#pragma once
// Starting the editor: the engine program found on disk makes a new project
// folder (a console run the launcher waits for), then opens the editor on
// it in a process of its own that outlives the launcher.

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/result.h"
#include "player/app/prefs.h"

namespace hv::player {

// Where the engine program is looked for: beside the launcher's own file,
// then under the local application-data folder's Programs.
struct EngineLookup {
  std::optional<std::filesystem::path> launcher_program;
  std::filesystem::path local_data;  // empty when unknown

  static EngineLookup from_process();
};

std::optional<std::filesystem::path> find_engine_program(const EngineLookup& lookup);

// The editors this launcher opened on project folders, while they run. A
// project opened again meanwhile (a double click on its card opens it on
// each click) is not opened a second time: two editors on one folder write
// over each other's work.
class OpenEditors {
 public:
  bool running(const std::filesystem::path& folder) const;
  void opened(const std::filesystem::path& folder, std::shared_ptr<const std::atomic<bool>> ended);

 private:
  std::map<std::filesystem::path, std::shared_ptr<const std::atomic<bool>>> editors_;
};

// Opens `project_dir` in the editor: a folder holding Halvern.toml or
// game.json directly, any other folder after the engine's `new` made it
// from `template_id` ("blank" when none); without a folder a new
// "Untitled", "Untitled 2", … in the projects folder. A program named
// halvern (or halvern.exe) is only started, with no arguments. The error is
// the text the launcher shows; a failed `new` adds the engine's reason. The
// editor opened is added to `open`.
Status launch_editor(const std::optional<std::filesystem::path>& project_dir, const LauncherPrefs& prefs,
                     const std::optional<std::string>& template_id, const EngineLookup& lookup,
                     OpenEditors* open = nullptr);

// Shows the folder in the file manager (xdg-open), not waited for; a
// failure to start it is not reported.
void show_folder(const std::filesystem::path& folder);

// The scripting reference on the platform's web site: the base address's
// scheme and host (with its port) and "/play/docs/scripts.html".
std::string docs_page_address(std::string_view platform_base);

// Opens the page in the default browser (xdg-open with the address as its
// one argument), not waited for; a failure to start it is not reported.
void open_web_page(const std::string& address);

}  // namespace hv::player

#pragma once
// The creator's projects on this computer: the folders directly inside the
// projects folder that hold Halvern.toml or game.json, their names and
// descriptions from Halvern.toml, the list's order, the dialogs open over
// it, writing a name or description back, and removing a project.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/result.h"
#include "player/app/prefs.h"

namespace hv::player {

struct LocalProject {
  std::string name;
  std::string description;
  std::filesystem::path path;
  // The folder's last change as the listing tells it.
  std::optional<std::chrono::system_clock::time_point> modified;
};

// Each open exactly while present.
struct RenameDialog {
  std::filesystem::path path;
  std::string name;
  std::string error;
};
struct DescriptionDialog {
  std::filesystem::path path;
  std::string description;
  std::string error;
};
struct DeleteDialog {
  std::filesystem::path path;
  std::string name;
  std::string error;  // why the project is still there; empty: none
};

// The bytes below a folder, walked again and again on a thread of its own
// while someone asks: each ask gives the last walk's answer (none before
// the first, or when a folder below could not be read) and starts the next
// walk unless one runs; a walk whose answer differs from the one before
// calls `wake` (from its thread). A large folder stalls no frame, and a
// file added or removed shows within a walk.
class FolderMeasure {
 public:
  std::optional<std::uint64_t> bytes(const std::filesystem::path& folder, std::function<void()> wake = {});

 private:
  struct Walks {
    std::mutex mutex;
    std::filesystem::path folder;  // of `result`
    std::optional<std::uint64_t> result;
    bool walking = false;
  };
  std::shared_ptr<Walks> walks_ = std::make_shared<Walks>();
};

struct ProjectList {
  std::vector<LocalProject> projects;  // display order
  bool scanned = false;
  // The projects folder's size, for the Engine card's size line.
  FolderMeasure folder_size;
  std::optional<RenameDialog> rename;
  std::optional<DescriptionDialog> describe;
  std::optional<DeleteDialog> remove;
  // The project whose card menu is open.
  std::optional<std::filesystem::path> menu_project;
};

// The starter templates the Engine tab offers, in order.
struct ProjectTemplate {
  std::string_view id;
  std::string_view title;
  std::string_view description;
};
inline constexpr ProjectTemplate kProjectTemplates[] = {
    {"blank", "Blank", "Bare game loop. Empty scene, bring your own systems."},
    {"3d", "3D", "Flat-screen starter: lit scene, ground, and a spinning prop."},
    {"vr", "3D + VR", "Same world for monitor or headset. Open with VR when a headset is ready."},
};

struct NewProjectDialog {
  std::string name;
  std::filesystem::path location;
  std::string template_id;
  bool open = false;
  // Why the last "Create and open" made nothing; empty: none. The window
  // stays open until a create succeeds.
  std::string message;
  bool focus_name = false;  // the name field takes the keys when next drawn

  // Opens it on the projects folder with the blank template, no name and no
  // message, ready for the name to be typed.
  void reset(const LauncherPrefs& prefs);
};

// True when `a` is listed before `b`: a project with a time before one
// without, later times first, then names lowered and compared byte by byte.
bool project_order(const LocalProject& a, const LocalProject& b);

// A fresh scan of the projects folder (links followed), sorted; a folder
// that cannot be listed gives an empty list. Sets `scanned` and measures
// the folder.
void scan_projects(ProjectList& list, const LauncherPrefs& prefs);

// The value of a setting line, given what follows its key: "= " and a
// double-quoted TOML string (escapes turned back) or a single-quoted one;
// none otherwise.
std::optional<std::string> read_toml_string(std::string_view rest);

// The name and description a project shows, from its Halvern.toml: the
// folder's name (or "Project") when the file gives no name.
struct ProjectTitle {
  std::string name;
  std::string description;
};
ProjectTitle read_project_title(const std::filesystem::path& folder);

// Sets `key` to `value` in the folder's Halvern.toml: every line of that key
// is replaced, the line is added when there is none, and the file is
// written back with line feeds, atomically. The value is escaped, so it
// never adds a line or a key. A missing file is made; one that exists but
// cannot be read is left alone. The error reads
// "Could not update Halvern.toml: …".
Status write_project_toml(const std::filesystem::path& folder, std::string_view key, std::string_view value);

// Removes a project: a link (as the list may show a project through one)
// is removed itself and its target left alone; a folder goes with
// everything in it, links inside it removed, never followed. It stops at
// the first entry that cannot be removed: the error reads "Could not delete
// <that entry>: <why>", and what was removed before it stays removed.
Status remove_project_folder(const std::filesystem::path& folder);

// How the launcher removes a project folder: remove_project_folder, or what
// a test gives instead.
using FolderRemover = std::function<Status(const std::filesystem::path&)>;

}  // namespace hv::player

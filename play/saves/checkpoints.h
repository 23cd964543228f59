#pragma once
// Checkpoints of a project: the running game's save record and a stamp
// (size and modified time) of every project file, one file a checkpoint in
// .halvern/checkpoints. The bytes of changed files come back from the
// backup copies that engine writes keep (project_backup.h).

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "json/read/form.h"
#include "platform/core/result.h"
#include "play/saves/save_file.h"

namespace hv::play {

inline constexpr std::size_t kCheckpointFileLimit = 20000;
inline constexpr int kCheckpointDepth = 8;

struct Stamp {
  uint64_t size = 0;
  uint64_t modified = 0;  // milliseconds since 1970
  bool operator==(const Stamp&) const = default;
};

using Stamps = std::map<std::string, Stamp>;

struct Checkpoint {
  std::string name;
  uint64_t made = 0;  // milliseconds since 1970
  uint64_t tick = 0;
  uint64_t entities = 0;
  SaveFile save;
  Stamps files;  // by path relative to the project, with "/"
  bool operator==(const Checkpoint&) const = default;
};

json::Form<Stamp> json_form(json::Tag<Stamp>);
json::Form<Checkpoint> json_form(json::Tag<Checkpoint>);

// 1 to 64 ASCII letters, digits, "_" or "-"; else "checkpoint name "<name>"
// must be 1 to 64 letters, digits, _ or -".
Status check_checkpoint_name(std::string_view name);

// <project>/.halvern/checkpoints/<name>.json; the name is not checked.
std::filesystem::path checkpoint_path(const std::filesystem::path& project, std::string_view name);

// Adds a stamp for every file under `folder` (relative to `project`),
// skipping names that start with ".", the folders saves, target,
// screenshots and node_modules, and folders more than 8 levels down; links
// are stamped, never followed. More than 20000 files fail.
Status collect_file_stamps(const std::filesystem::path& project, const std::filesystem::path& folder, Stamps& map,
                           int depth = 0);

// Writes the checkpoint as compact JSON, through a temporary file beside
// it; answers the file's path.
Result<std::filesystem::path> write_checkpoint(const std::filesystem::path& project, const Checkpoint& checkpoint);

// One checkpoint file's text; the message carries the line and column.
Result<Checkpoint> read_checkpoint_manifest(std::string_view text);

// Every readable checkpoint, newest first, equal times by name.
std::vector<Checkpoint> list_checkpoints(const std::filesystem::path& project);

}  // namespace hv::play

#pragma once
// Installing a ready stage: every staged program is checked against its
// verified manifest before the install folder is touched, then each
// installed program is moved aside to "<program>.old" and the staged one
// takes its name; a failure puts the earlier programs back. Also the
// relaunch of the installed launcher and the start-up's clean-up.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/core/result.h"
#include "player/update/manifest_check.h"

namespace hv::player {

struct StageCandidate {
  std::uint64_t release = 0;
  std::filesystem::path path;
};

// A stage folder's number: digits only, one leading "+" allowed; none for
// an empty name, a lone sign, any other character or an overflow.
std::optional<std::uint64_t> parse_release_name(std::string_view name);

// The entry when it is a stage newer than `own_release` whose "ready" is a
// regular file.
std::optional<StageCandidate> stage_candidate(const std::filesystem::directory_entry& entry,
                                              std::uint64_t own_release);

std::filesystem::path old_path(const std::filesystem::path& program);

struct ReplacedFile {
  std::filesystem::path target;
  bool existed = false;  // the installed program was moved aside first
};

// Undoes a partial replacement, last first; reports nothing.
void restore_moved_files(const std::vector<ReplacedFile>& replaced);

struct Applied {
  std::uint64_t release = 0;
};
struct NothingStaged {};
using ApplyOutcome = std::variant<Applied, NothingStaged>;

Result<ApplyOutcome> apply_staged_update(const std::filesystem::path& install_dir,
                                         const std::filesystem::path& update_dir, std::uint64_t own_release,
                                         const UpdateKey& key);

// Starts <install>/halvernplay with the launcher's own arguments (program
// path first, dropped), every "--skip-update" left out and one appended;
// never waits for it. Fails with "start update: <error>".
Status relaunch_launcher(const std::filesystem::path& install_dir, const std::vector<std::string>& args);

// Removes the moved-aside copies of the three programs and the stages not
// newer than the running build. A copy whose program is missing (a run that
// ended inside an apply) is renamed back instead: it is the only copy.
void clear_update_leftovers(const std::filesystem::path& install_dir, const std::filesystem::path& update_dir,
                            std::uint64_t own_release);

}  // namespace hv::player

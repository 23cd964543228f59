#pragma once
// The editor's unsaved work when a change on disk loads the scene again: the
// world as it stood is written to the scene's autosave first, the land's
// brush work as images beside it, so that the editor can offer it back as it
// offers an earlier session's. Without an editor nothing is kept.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/result.h"

namespace hv::play {

class Game;

// The editor's unsaved work, taken before a reload that may lose it: the
// world as the autosave keeps it, and the images of the land's brush work
// that its text names. Nothing is written until the reload shows it lost.
struct UnsavedWorld {
  std::string scene;   // the scene it is the world of
  std::string world;   // as written, the land named as its description names it
  std::string kept;    // as kept, naming the images
  std::string target;  // where it goes: the autosave, or beside the one on offer
  bool land = false;   // it holds brush work on the land
  std::vector<std::pair<std::string, std::string>> images;  // project path and bytes
  std::string land_error;  // why the brush work could not be taken, if it could not
};

// Where the editor's autosave of the scene at `scene_path` lies, relative to
// the project: .halvern/autosave/<scene path>.
std::string autosave_relative_path(std::string_view scene_path);
// Whether `scene_path` names a scene file, so that it has an autosave of
// its own: an empty path, or one that names a folder, has none.
bool names_scene_file(std::string_view scene_path);
// An autosave left as a plain file where the autosave folder goes (by an
// earlier build, which autosaved a world that had no scene path there)
// stops every autosave of the project. It is kept, not removed: moved
// beside the autosave of `scene_path` as edits set aside, where the offer
// finds it. Answers where it went; none when there was no such file. A
// failure says where the file is kept.
Result<std::optional<std::string>> keep_stray_autosave_file(const std::filesystem::path& folder,
                                                            std::string_view scene_path);
// The same for the game's project, said in its errors: where the file
// went, or why it could not go.
void keep_stray_autosave(Game& game, std::string_view scene_path);
// Where work goes that may not take the place of the autosave at
// `autosave_path` (relative to the project `folder`) while the editor offers
// it: beside it, as <name>.kept.json, or <name>.kept-2.json and on when that
// holds earlier work, so that nothing kept is written over.
std::string beside_offered_autosave(const std::filesystem::path& folder, std::string_view autosave_path);
// Whether `path` (relative to the project) names work set aside beside the
// autosave at `autosave_path`, as beside_offered_autosave names it.
bool is_set_aside_autosave(std::string_view autosave_path, std::string_view path);
// The first work set aside beside the autosave at `autosave_path` that lies
// in the project `folder` (a plain file, the lowest number first), other than
// `except`; none when there is none.
std::optional<std::string> first_set_aside_autosave(const std::filesystem::path& folder,
                                                    std::string_view autosave_path, std::string_view except);
// Moves the autosave file `from` to `to` beside it, or removes one (paths
// relative to the project `folder`, in one folder): through that folder
// opened where no link on the way leads, as the autosave itself is written.
// A failure of the move or the removal itself is the system's text alone.
Status move_autosave(const std::filesystem::path& folder, std::string_view from, std::string_view to);
Status remove_autosave(const std::filesystem::path& folder, std::string_view relative);
// A file's modification time in milliseconds since 1970; none when it
// cannot be read or lies before 1970.
std::optional<uint64_t> file_modified_ms(const std::filesystem::path& path);

}  // namespace hv::play

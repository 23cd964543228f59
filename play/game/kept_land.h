#pragma once
// The land's unsaved brush work where the editor's autosave keeps it: the
// sculpting and painting lie in no file's text, so they go as images beside
// the autosave, which the kept world's text names, and a restore brings the
// land back as it was.

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/core/result.h"
#include "play/game/terrain_images.h"

namespace hv::engine {
class Engine;
}  // namespace hv::engine

namespace hv::play {

class Game;

// Whether the terrain holds sculpting or painting that no file has.
bool has_unsaved_land(const engine::Engine& engine);
// The images of the autosave of the scene at `scene_path`:
// .halvern/autosave/terrain/<stem>-….
std::string autosave_images(std::string_view scene_path);
// Images for land kept beside the autosave of the current scene, named so
// that they write over no image a kept world names: <stem>.kept-…, or
// <stem>.kept-2-… and on.
std::string kept_land_images(const Game& game);
// Writes an image of kept land as the autosave itself is written: through a
// temporary file, where no link on the way leads.
ImageWrite autosave_image_write(const std::filesystem::path& folder);
// The world as the autosave keeps it. The terrain's unsaved sculpting and
// painting go through `write` as images (`<images>-sculpt.exr`,
// `<images>-splat-…`) that its text names; the scene's own description is
// left as it was.
Result<std::string> autosaved_world(const Game& game, engine::Engine& engine, const std::string& images,
                                    const ImageWrite& write);

// Sets the autosave of the current scene at `from` aside at `to` beside it
// (paths relative to the project), as move_autosave moves it. The images of
// its land that lie under the autosave's own names, which the next autosave
// writes again, go with it: renamed to names of their own (kept_land_images),
// which the text set aside names.
Status set_autosave_aside(const Game& game, std::string_view from, std::string_view to);

}  // namespace hv::play

#pragma once
// The editor's copies of project and terrain state, read from command
// answers: the project's file lists, the game settings form for game.json
// and the terrain's status.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "editor/values/tidy_json.h"
#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::editor {

// Each list sorted in byte order.
struct ProjectLists {
  std::vector<std::string> scenes, scripts, languages, textures;
  bool operator==(const ProjectLists&) const = default;
};

// The `files` answer's paths, each sorted into at most one list.
ProjectLists project_lists_from_json(const json::Value& result);

// The working values of game.json and the values they were loaded with.
struct GameSettingsForm {
  static constexpr std::array<std::string_view, 8> kTextKeys = {"title",   "scene",   "script",    "language",
                                                                "version", "company", "copyright", "icon"};
  json::Value parsed;  // the whole object, so that members the form does not show survive a save
  std::array<std::string, 8> texts, loaded_texts;
  float window_width = 1600, window_height = 900, save_version = 1;
  float loaded_width = 1600, loaded_height = 900, loaded_save_version = 1;
  ProjectLists lists;
  // The file's text the loaded values were read from.
  std::string file_text;

  std::string& text(std::string_view key);
};

// The game.json text as a form, or the game settings error: "game.json: "
// and the reader's message, or "game.json is not a JSON object".
Result<GameSettingsForm> game_settings_form_from_text(std::string_view text, const ProjectLists& lists);

// Whether the form differs from what it was loaded with (or last saved): a
// number not equal (NaN on either side counts) or a text not the same bytes.
bool project_settings_changed(const GameSettingsForm& form);
// The form's current values become its saved ones.
void mark_project_settings_saved(GameSettingsForm& form);
// The file as another program left it, under the form's edits: each value
// the form did not change takes the file's, and the file's values become
// the form's loaded ones.
void take_values_from_disk(GameSettingsForm& form, const GameSettingsForm& disk);

struct TerrainStatus {
  bool present = false, ready = false, building = false;
  float build_ms = 0;
  uint64_t tiles = 0, scattered = 0, streamed_in = 0, streamed_out = 0;
  std::vector<std::array<uint8_t, 4>> layer_colours;
  size_t selected_layer = 0;
  bool edited = false, painted = false;
  std::vector<Vec3f> brush_ring;
  bool brush_active = false;
  // A stroke whose end was sent: its number and whether it painted.
  struct Stroke {
    uint64_t number = 0;
    bool painted = false;
  };
  std::optional<Stroke> pending_stroke;
  std::optional<uint64_t> last_recorded_stroke;
};

// A `terrain` answer read into the status.
void read_terrain_status(const json::Value& result, TerrainStatus& status);
// The "edited" and "painted" flags of a terrain answer, where they are booleans.
void read_terrain_marks(const json::Value& result, TerrainStatus& status);

}  // namespace hv::editor

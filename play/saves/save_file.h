#pragma once
// The record of one saved game: the content of a save slot's file and the
// game state a checkpoint keeps. The capture fills it from the running game
// and the restore puts it back (play/game/save_state.h).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "json/read/form.h"
#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::play {

// The engine's own layout number of a save.
inline constexpr uint32_t kSaveFormat = 1;

using JsonMap = std::map<std::string, json::Value>;

struct SaveUi {
  json::Value state;              // the game UI's value tree
  std::vector<std::string> open;  // the open screens, in order
  bool operator==(const SaveUi&) const = default;
};

struct SaveFile {
  uint32_t format = kSaveFormat;
  uint32_t game_version = 1;
  uint64_t saved_at = 0;  // wall-clock milliseconds since 1970
  std::string scene;
  float time = 0;  // elapsed game seconds
  json::Value world;
  json::Value game;
  SaveUi ui;
  JsonMap quests;
  JsonMap inventories;
  JsonMap cells;
  std::optional<json::Value> sky;
  JsonMap extra;
  bool operator==(const SaveFile&) const = default;
};

json::Form<SaveUi> json_form(json::Tag<SaveUi>);
json::Form<SaveFile> json_form(json::Tag<SaveFile>);

// The record as a JSON value: all thirteen keys in the record's order, an
// absent sky as null, `time` in the shortest form that reads back as the
// same 32-bit float. `time` is kept finite both ways: beyond the float range
// it is the largest float of its sign, and NaN is 0.
json::Value save_file_value(const SaveFile& save);

// The text of a save slot: two-space indentation, a line break before each
// member, no line break after the closing brace.
std::string save_file_text(const SaveFile& save);

// The record read from a parsed document (object or array form); the
// message names the problem.
Result<SaveFile> read_save_file(const json::Value& document);

// The members of a JSON object as a map (nothing for any other value), and
// back.
JsonMap json_map_of(const json::Value& object);
json::Value json_object_of(JsonMap map);

// Wall-clock milliseconds since 1970, truncated; 0 before 1970.
uint64_t wall_clock_ms();

}  // namespace hv::play

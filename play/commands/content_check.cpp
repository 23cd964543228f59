/*
 * Checks the text of a project file before it is accepted, by running the reader that belongs to
 * its path and keeping only the error. Text for a .json path must first parse as JSON. A root
 * bundle is then split into its entries, and each goes back through the same entry point under the
 * path it would have as a file of its own. Other paths go to a reader chosen by exact name or
 * folder, and a path that matches none passes once its JSON parses.
 */
#include "platform/text/ascii_case.h"
#include "play/commands/content_check.h"

#include <array>
#include <expected>
#include <optional>
#include <string>

#include "audio/engine/audio_config.h"
#include "audio/synth/synth_desc.h"
#include "engine/actions/input_file.h"
#include "engine/ai/ai_read.h"
#include "engine/anim/anim_def.h"
#include "engine/anim/motion_def.h"
#include "engine/game_ui/screen_reader.h"
#include "engine/lang/language_file.h"
#include "engine/nav/nav_settings.h"
#include "engine/particles/emitter_def.h"
#include "engine/quests/dialogue_def.h"
#include "engine/quests/quest_def.h"
#include "engine/sky/weather.h"
#include "engine/stats/stat_defs.h"
#include "engine/tables/table_file.h"
#include "json/text/reader.h"
#include "platform/text/replace_all.h"
#include "play/cells/cell_file.h"
#include "play/commands/text_fold.h"
#include "play/files/material_text.h"
#include "play/files/model_file.h"
#include "play/files/prefab_file.h"
#include "play/files/ragdoll_file.h"
#include "play/files/sequence_file.h"
#include "play/game/screen_loader.h"
#include "play/project_files/data_bundle.h"
#include "play/project_files/json_position.h"
#include "play/project_files/manifest.h"
#include "play/scene/scene_file.h"

namespace hv::play {

namespace {

// The seven kinds whose definitions may also sit together in one root file.
constexpr std::array<std::string_view, 7> kBundleKinds = {"ai",        "models",   "sounds",   "prefabs",
                                                          "effects",   "materials", "particles"};

// The readers report errors in several types; these overloads bring them to one string, so that
// `refusal` can take any reader's result.
std::string text_of(const Error& e) { return e.message; }
std::string text_of(const engine::ActionError& e) { return e.message(); }
// Catches the remaining error types, provided they have a `text()` member.
template <class E>
  requires requires(const E& e) { e.text(); }
std::string text_of(const E& e) {
  return e.text();
}

// The reader's message naming the file: readers given the path put it
// first already, the others are given it here.
template <class T, class E>
Status refusal(std::string_view path, const std::expected<T, E>& read) {
  // The value that was read is dropped; only success or the message matters here.
  if (read) return {};
  std::string message = text_of(read.error());
  // Keeps the path from appearing twice: "stats.json: bad" stays as it is, while a bare "bad"
  // becomes "stats.json: bad".
  if (message.starts_with(path)) return fail(std::move(message));
  return fail(std::string(path) + ": " + message);
}

// Root files are matched by their whole name and the rest by folder prefix, case-sensitively. A
// new kind of project file needs a line here, or its content is checked as JSON only.
Status check_by_reader(std::string_view path, std::string_view text) {
  auto in = [&](std::string_view folder) { return path.starts_with(folder); };
  if (path == "input.json") return refusal(path, engine::read_input_file(path, text));
  if (path == "stats.json") return refusal(path, engine::read_stats_file(path, text));
  if (in("effects/")) return refusal(path, engine::read_effect_defs(path, text));
  if (in("particles/")) return refusal(path, engine::read_emitter_def(path, text));
  if (in("weather/")) return refusal(path, engine::read_weather_defs(path, text));
  if (in("ai/")) return refusal(path, engine::read_ai_defs(path, text));
  if (in("anims/")) return refusal(path, engine::load_anim_defs(path, text));
  if (in("motions/")) return refusal(path, engine::parse_motion_def(path, text));
  if (path == "game.json") return refusal(path, parse_manifest(text));
  if (path == "nav.json") return refusal(path, engine::read_nav_settings(path, text));
  if (in("scenes/")) return refusal(path, SceneFile::from_text(text));
  if (in("prefabs/")) return refusal(path, parse_prefab(text));
  if (in("sequences/")) return refusal(path, SequenceDef::from_text(path, text));
  if (in("ragdolls/")) return refusal(path, load_ragdoll_file(path, text));
  if (path == "audio.json") return refusal(path, audio::read_audio_config(text));
  if (in("cells/")) return refusal(path, CellFile::from_text(text));
  if (in("models/")) return refusal(path, ModelFile::from_text(text));
  if (in("materials/")) return refusal(path, material_file_from_text(text));
  if (in("sounds/")) return refusal(path, audio::SynthDesc::from_text(text));
  if (in("data/")) return refusal(path, engine::parse_table_file(path, text));
  if (in("lang/")) return refusal(path, engine::parse_language_file(path, text));
  if (in("dialogue/")) return refusal(path, engine::read_dialogue_defs(path, text));
  if (in("quests/")) return refusal(path, engine::read_quest_defs(path, text));
  if (in("ui/")) {
    // Stands in for image loading, so a screen is judged by its own text and not by whether its
    // images can be loaded.
    const engine::ImageLoader blank = [](std::string_view) -> Result<std::shared_ptr<const engine::UiImage>> {
      return blank_image();
    };
    return refusal(path, engine::read_screen_defs(path, text, blank));
  }
  // No reader claims the path, so parsing as JSON was enough.
  return {};
}

// Stops at the first bad entry. Each entry is checked under a made-up path, such as
// "models/crate.json" for `crate` in models.json, so it meets the same rules as a separate file.
Status check_bundle(std::string_view path, std::string_view kind, std::string_view text) {
  Result<BundleEntries> split = parse_bundle_entries(path, text);
  if (!split) return std::unexpected(split.error());
  // Names the loader would drop are refused here rather than written.
  if (!split->errors.empty()) return fail(split->errors.front());
  for (const BundleEntry& item : split->entries) {
    const std::string item_path = std::string(kind) + "/" + item.name + ".json";
    // This call can't come back here for the same entry: its path has a "/" after the kind and so
    // is longer than any bundle name of that kind.
    Status checked = check_file_content(item_path, item.text);
    if (checked) continue;
    std::string message = std::move(checked.error().message);
    replace_all(message, item_path,
                std::string(path) + " (" + item.name + ", line " + std::to_string(item.line) + ")");
    // A position in the message counts from the start of the entry's text, not the bundle's, so it
    // is taken out and the entry's line stands instead.
    return fail(strip_json_position(message));
  }
  return {};
}

}  // namespace

Status check_file_content(std::string_view path, std::string_view text) {
  // The ending is compared without regard to case, so "notes.JSON" must parse as well.
  if (!ascii_lower(path).ends_with(".json")) return {};
  if (Result<json::Value> parsed = json::parse(text); !parsed)
    return fail(std::string(path) + ": " + parsed.error().message);
  for (std::string_view kind : kBundleKinds)
    if (path.size() == kind.size() + 5 && path.starts_with(kind) && path.ends_with(".json"))
      return check_bundle(path, kind, text);
  return check_by_reader(path, text);
}

}  // namespace hv::play

/*
 * Reads project files, game settings and terrain state out of JSON into the structs the editor
 * works on. A settings form carries each value twice, as edited and as loaded, and the difference
 * between the two is what counts as an unsaved edit. Reading a file, saving and taking in an
 * outside change all end by moving the loaded side. Terrain answers are instead read over one
 * lasting TerrainStatus, whose brush, selection and stroke fields belong to the editor rather than
 * to the answer.
 */
#include "editor/values/project_views.h"

#include <algorithm>

#include "json/text/reader.h"

namespace hv::editor {

namespace {

bool is_text_file(std::string_view path, std::string_view suffix) { return path.ends_with(suffix); }

// Case does not matter here, so "Rock.PNG" is a texture; the other suffixes are matched exactly.
bool ends_with_png(std::string_view path) {
  if (path.size() < 4) return false;
  std::string tail(path.substr(path.size() - 4));
  for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return tail == ".png";
}

// Takes a null pointer so that the result of find() can be passed straight in. Negative,
// fractional and non-number values give none.
std::optional<uint64_t> whole(const json::Value* v) {
  if (!v || v->kind() != json::Kind::PosInt) return std::nullopt;
  return v->number().u;
}

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "#ff8000" gives 255, 128, 0 with alpha 255: the second pair is 8 * 16 + 0 = 128. Any other
// length or a digit that is not hex gives none.
std::optional<std::array<uint8_t, 4>> layer_colour(const json::Value& v) {
  if (!v.is_string()) return std::nullopt;
  const std::string_view s = v.as_string();
  if (s.size() != 7 || s[0] != '#') return std::nullopt;
  std::array<uint8_t, 4> out{0, 0, 0, 255};
  for (size_t i = 0; i < 3; ++i) {
    const int hi = hex(s[1 + 2 * i]), lo = hex(s[2 + 2 * i]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out[i] = static_cast<uint8_t>(hi * 16 + lo);
  }
  return out;
}

}  // namespace

ProjectLists project_lists_from_json(const json::Value& result) {
  ProjectLists lists;
  const json::Value* files = result.is_object() ? result.find("files") : nullptr;
  if (files) {
    for (const json::Value& f : files->items()) {
      const json::Value* p = f.is_object() ? f.find("path") : nullptr;
      if (!p || !p->is_string()) continue;
      const std::string_view path = p->as_string();
      // The branches run in order and the first match takes the path, so a script below "scenes/"
      // still lands among the scripts.
      if (path.size() > 6 && path.starts_with("scenes/") && path.ends_with(".json")) {
        lists.scenes.emplace_back(path);
      } else if (is_text_file(path, ".luau") || is_text_file(path, ".rhai")) {
        lists.scripts.emplace_back(path);
      } else if (ends_with_png(path)) {
        lists.textures.emplace_back(path);
      } else if (path.starts_with("lang/") && path.size() >= 10 && path.ends_with(".json")) {
        // Drops the 5 characters of "lang/" and the 5 of ".json": "lang/de.json" has 12, leaving
        // 2, "de". Files in deeper folders are left out.
        const std::string_view name = path.substr(5, path.size() - 10);
        if (name.find('/') == std::string_view::npos) lists.languages.emplace_back(name);
      }
    }
  }
  // Sorting makes two lists of the same files compare equal whatever order the answer had.
  for (auto* list : {&lists.scenes, &lists.scripts, &lists.languages, &lists.textures})
    std::sort(list->begin(), list->end());
  return lists;
}

// A key outside kTextKeys yields the first text, the title. The reference points into the form and
// is valid only as long as the form is.
std::string& GameSettingsForm::text(std::string_view key) {
  for (size_t i = 0; i < kTextKeys.size(); ++i)
    if (kTextKeys[i] == key) return texts[i];
  return texts[0];
}

Result<GameSettingsForm> game_settings_form_from_text(std::string_view text, const ProjectLists& lists) {
  Result<json::Value> parsed = json::parse(text);
  if (!parsed) return fail("game.json: " + parsed.error().message);
  if (!parsed->is_object()) return fail("game.json is not a JSON object");
  GameSettingsForm form;
  for (size_t i = 0; i < GameSettingsForm::kTextKeys.size(); ++i)
    form.texts[i] = json::string_member(*parsed, GameSettingsForm::kTextKeys[i]);
  if (const json::Value* w = parsed->find("window"); w && w->is_array() && w->size() >= 2) {
    const std::optional<uint64_t> width = whole(&(*w)[0]), height = whole(&(*w)[1]);
    // The size is taken only when both sides are whole numbers; otherwise the form keeps its
    // default 1600 by 900.
    if (width && height) {
      form.window_width = static_cast<float>(*width);
      form.window_height = static_cast<float>(*height);
    }
  }
  if (std::optional<uint64_t> version = whole(parsed->find("save_version")))
    form.save_version = static_cast<float>(*version);
  // Moved only now, because the reads above still needed the object.
  form.parsed = std::move(*parsed);
  form.lists = lists;
  form.file_text = text;
  // Must follow the last value read: it copies the values to the loaded side, so a new form starts
  // without edits.
  mark_project_settings_saved(form);
  return form;
}

bool project_settings_changed(const GameSettingsForm& f) {
  return float_differs(f.window_width, f.loaded_width) || float_differs(f.window_height, f.loaded_height) ||
         float_differs(f.save_version, f.loaded_save_version) || f.texts != f.loaded_texts;
}

void mark_project_settings_saved(GameSettingsForm& f) {
  f.loaded_texts = f.texts;
  f.loaded_width = f.window_width;
  f.loaded_height = f.window_height;
  f.loaded_save_version = f.save_version;
}

// A three-way merge. With "A" loaded and "C" on disk, an untouched title becomes "C", while one
// edited to "B" stays "B" and still counts as changed against the new loaded "C". The form's file
// lists are left as they are.
void take_values_from_disk(GameSettingsForm& f, const GameSettingsForm& disk) {
  for (size_t i = 0; i < f.texts.size(); ++i)
    if (f.texts[i] == f.loaded_texts[i]) f.texts[i] = disk.texts[i];
  const auto take = [](float& value, float loaded, float from_disk) {
    if (!float_differs(value, loaded)) value = from_disk;
  };
  take(f.window_width, f.loaded_width, disk.window_width);
  take(f.window_height, f.loaded_height, disk.window_height);
  take(f.save_version, f.loaded_save_version, disk.save_version);
  // The loaded values may be replaced only after the comparisons above, which use the old ones to
  // tell what was edited.
  f.loaded_texts = disk.loaded_texts;
  f.loaded_width = disk.loaded_width;
  f.loaded_height = disk.loaded_height;
  f.loaded_save_version = disk.loaded_save_version;
  // The next save starts from this object, so members another program added to the file survive
  // it.
  f.parsed = disk.parsed;
  f.file_text = disk.file_text;
}

// A flag missing from the answer keeps its earlier value, unlike the flags in read_terrain_status,
// which fall back to false.
void read_terrain_marks(const json::Value& result, TerrainStatus& status) {
  if (!result.is_object()) return;
  if (const json::Value* v = result.find("edited"); v && v->is_bool()) status.edited = v->as_bool();
  if (const json::Value* v = result.find("painted"); v && v->is_bool()) status.painted = v->as_bool();
}

void read_terrain_status(const json::Value& result, TerrainStatus& status) {
  // A named object, so that `r` refers to something that lives until the function ends; an answer
  // that is no object then reads as one without members.
  const json::Value empty = json::Value::object();
  const json::Value& r = result.is_object() ? result : empty;
  auto flag = [&](std::string_view key) {
    const json::Value* v = r.find(key);
    return v && v->is_bool() && v->as_bool();
  };
  const json::Value* size = r.find("size");
  // A numeric "size" is enough to show that a terrain exists, even while "ready" is still false.
  status.present = size && size->is_number() ? true : flag("ready");
  status.ready = flag("ready");
  status.building = flag("building");
  const json::Value* build = r.find("build_ms");
  status.build_ms = build && build->is_number() ? static_cast<float>(build->as_double()) : 0.0f;
  status.tiles = whole(r.find("tiles")).value_or(0);
  status.scattered = whole(r.find("scattered")).value_or(0);
  status.streamed_in = whole(r.find("streamed_in")).value_or(0);
  status.streamed_out = whole(r.find("streamed_out")).value_or(0);
  // Without a terrain the brush has nothing to act on, so its ring goes too.
  if (!status.present) {
    status.brush_active = false;
    status.brush_ring.clear();
  }
  status.layer_colours.clear();
  if (const json::Value* layers = r.find("layers"))
    for (const json::Value& l : layers->items())
      if (auto c = layer_colour(l)) status.layer_colours.push_back(*c);
  const size_t count = status.layer_colours.size();
  // Keeps the selection inside the new list: layer 4 of 3 becomes 2, and an empty list gives 0,
  // since count - 1 would wrap around.
  if (status.selected_layer >= count) status.selected_layer = count == 0 ? 0 : count - 1;
  read_terrain_marks(r, status);
}

}  // namespace hv::editor

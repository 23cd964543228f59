/*
 * Loads and saves the launcher's preferences as JSON and finds the folders and the engine program
 * they depend on. load_prefs reads the file through parse_prefs, which takes either an object with
 * named fields or an array with the fields by position, both going through read_field. save_prefs
 * writes the object form from prefs_text. A file that can't be read or parsed gives the defaults
 * as a whole, never a mix of the two.
 */
#include "player/app/prefs.h"

#include <sys/stat.h>

#include <system_error>

#include "json/text/json_quote.h"
#include "json/text/reader.h"
#include "platform/fs/files.h"
#include "platform/os/folders.h"
#include "platform/text/utf8.h"
#include "project/launcher/launcher_file.h"

namespace hv::player {

namespace fs = std::filesystem;

fs::path launcher_data_folder() {
  const fs::path local = local_data_folder();
  // Without a local data folder the path is relative, and so depends on the working directory.
  return local.empty() ? fs::path("Halvern Rire") : local / "Halvern Rire";
}

fs::path prefs_path() { return launcher_data_folder() / "prefs.json"; }

namespace {

// The order matters: read_array turns a position into a Field, and read_object uses the value as
// an index into `seen`. A new field needs both limits of 4 raised.
enum class Field { ShowEngineTab, ProjectsDir, Theme, ContentMax };

// One field's value; false for a value of the wrong type.
bool read_field(json::TextReader& in, Field field, LauncherPrefs& out) {
  json::Scalar value;
  if (!in.read_scalar(value)) return false;
  switch (field) {
    case Field::ShowEngineTab:
      if (value.kind != json::Kind::Bool) return false;
      out.show_engine_tab = value.boolean;
      return true;
    case Field::ProjectsDir:
      // Null clears the folder, which sends default_projects_dir to the built-in choice.
      if (value.kind == json::Kind::Null) {
        out.projects_dir.reset();
        return true;
      }
      if (value.kind != json::Kind::String) return false;
      out.projects_dir = fs::path(std::string(value.text));
      return true;
    case Field::Theme:
    case Field::ContentMax:
      if (value.kind != json::Kind::String) return false;
      (field == Field::Theme ? out.theme : out.content_max) = std::string(value.text);
      return true;
  }
  return false;
}

std::optional<Field> field_of(std::string_view key) {
  if (key == "show_engine_tab") return Field::ShowEngineTab;
  if (key == "projects_dir") return Field::ProjectsDir;
  if (key == "theme") return Field::Theme;
  if (key == "content_max") return Field::ContentMax;
  return std::nullopt;
}

// The first callback sees the key and leaves its field in `field` for the second, which reads the
// value. Unknown keys are skipped with their values, while a known key given twice refuses the
// object.
bool read_object(json::TextReader& in, LauncherPrefs& out) {
  bool seen[4] = {};
  std::optional<Field> field;
  return in.read_object(
      [&](std::string_view key) {
        field = field_of(key);
        if (!field) return true;
        bool& once = seen[static_cast<int>(*field)];
        if (once) return false;
        once = true;
        return true;
      },
      [&](std::string_view) { return field ? read_field(in, *field, out) : in.skip_value(); });
}

// A short array is accepted and the remaining fields keep their defaults: `[true]` sets
// show_engine_tab alone. A fifth element is refused.
bool read_array(json::TextReader& in, LauncherPrefs& out) {
  if (!in.begin_array()) return false;
  bool first = true;
  for (int i = 0;; ++i) {
    bool more = false;
    if (!in.next_element(first, more)) return false;
    if (!more) return in.end_array();
    if (i == 4) return false;
    if (!read_field(in, static_cast<Field>(i), out)) return false;
  }
}

}  // namespace

std::optional<LauncherPrefs> parse_prefs(std::string_view text) {
  json::Failure failure;
  json::TextReader in(text, failure);
  LauncherPrefs prefs;
  const int next = in.peek();
  bool read = false;
  if (next == '{')
    read = read_object(in, prefs);
  else if (next == '[')
    read = read_array(in, prefs);
  // finish() must succeed too, not just the value's own read. Fields already filled in are
  // discarded with the local record.
  if (!read || !in.finish()) return std::nullopt;
  return prefs;
}

LauncherPrefs default_prefs(bool engine_beside) {
  LauncherPrefs prefs;
  prefs.show_engine_tab = engine_beside;
  return prefs;
}

LauncherPrefs load_prefs(const std::optional<fs::path>& program) {
  auto text = read_file(prefs_path());
  if (text)
    if (auto prefs = parse_prefs(*text)) return *prefs;
  // Here the Engine tab shows only if an engine program lies beside this one.
  return default_prefs(find_editor_exe(program));
}

std::optional<std::string> prefs_text(const LauncherPrefs& prefs) {
  std::string out = "{\n";
  out += std::string("  \"show_engine_tab\": ") + (prefs.show_engine_tab ? "true" : "false") + ",\n";
  if (prefs.projects_dir) {
    const std::string& dir = prefs.projects_dir->native();
    // JSON text can't carry a path that isn't valid UTF-8, so there is no text at all rather than
    // an altered path. An unset folder is left out and reads back as unset.
    if (lossy_utf8(dir) != dir) return std::nullopt;
    out += "  \"projects_dir\": " + json::json_quote(dir) + ",\n";
  }
  out += "  \"theme\": " + json::json_quote(prefs.theme) + ",\n";
  out += "  \"content_max\": " + json::json_quote(prefs.content_max) + "\n";
  out += "}";
  return out;
}

Status save_prefs(const LauncherPrefs& prefs) {
  const fs::path path = prefs_path();
  if (path.has_parent_path()) {
    std::error_code ec;
    // A folder that already exists is no error here.
    fs::create_directories(path.parent_path(), ec);
    if (ec) return fail("prefs dir: " + ec.message());
  }
  // Encoded before the file is touched, so a path that can't be encoded leaves the saved
  // preferences as they were.
  const auto text = prefs_text(prefs);
  if (!text) return fail("prefs encode: path contains invalid UTF-8 characters");
  if (Status written = write_file_atomic(path, *text); !written) return fail("prefs write: " + written.error().message);
  return {};
}

fs::path default_projects_dir(const LauncherPrefs& prefs) {
  // An empty path counts as unset.
  if (prefs.projects_dir && !prefs.projects_dir->empty()) return *prefs.projects_dir;
  return project::default_projects_folder();
}

bool regular_file_at(const fs::path& path) {
  // stat follows links, so a link to a regular file passes.
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool find_editor_exe(const std::optional<fs::path>& program) {
  // A bare program name has no parent path, so there is no folder to look in.
  if (!program || !program->has_parent_path()) return false;
  for (std::string_view name : kEngineProgramNames)
    if (regular_file_at(program->parent_path() / name)) return true;
  return false;
}

}  // namespace hv::player

#include "project/launcher/launcher_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string_view>
#include <toml++/toml.h>

#include "json/files/text_file.h"
#include "platform/fs/files.h"
#include "platform/os/folders.h"
#include "platform/text/utf8.h"
#include "project/launcher/toml_ascii.h"

namespace hv::project {

namespace fs = std::filesystem;

namespace {

std::string_view toml_type_name(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::table: return "a table";
    case toml::node_type::array: return "an array";
    case toml::node_type::string: return "a string";
    case toml::node_type::integer: return "an integer";
    case toml::node_type::floating_point: return "a float";
    case toml::node_type::boolean: return "a boolean";
    default: return "a date or time";
  }
}

// Reads the keys of one table into a record, each by its own rule; keys no
// rule names are ignored.
class TomlRecord {
 public:
  TomlRecord(std::string_view record, const toml::table& table) : record_(record), table_(table) {}

  Status text(std::string_view key, std::string& out, bool required = false) {
    return field(key, required, "a string", [&](const toml::node& n) {
      if (!n.is_string()) return false;
      out = n.as_string()->get();
      return true;
    });
  }
  Status path(std::string_view key, fs::path& out, bool required = false) {
    std::string text_value;
    bool given = false;
    Status s = field(key, required, "a string", [&](const toml::node& n) {
      if (!n.is_string()) return false;
      text_value = n.as_string()->get();
      given = true;
      return true;
    });
    if (given) out = text_value;
    return s;
  }
  Status flag(std::string_view key, bool& out) {
    return field(key, false, "a boolean", [&](const toml::node& n) {
      if (!n.is_boolean()) return false;
      out = n.as_boolean()->get();
      return true;
    });
  }
  Status count(std::string_view key, std::uint64_t& out) {
    return field(key, false, "an unsigned integer", [&](const toml::node& n) {
      if (!n.is_integer() || n.as_integer()->get() < 0) return false;
      out = static_cast<std::uint64_t>(n.as_integer()->get());
      return true;
    });
  }
  Status number(std::string_view key, std::optional<float>& out) {
    return field(key, false, "a float", [&](const toml::node& n) {
      if (n.is_floating_point()) {
        out = static_cast<float>(n.as_floating_point()->get());
      } else if (n.is_integer()) {
        out = static_cast<float>(n.as_integer()->get());
      } else {
        return false;
      }
      return true;
    });
  }
  Status paths(std::string_view key, std::vector<fs::path>& out) {
    return field(key, false, "an array of strings", [&](const toml::node& n) {
      if (!n.is_array()) return false;
      std::vector<fs::path> items;
      for (const toml::node& item : *n.as_array()) {
        if (!item.is_string()) return false;
        items.emplace_back(item.as_string()->get());
      }
      out = std::move(items);
      return true;
    });
  }
  // One of `names` (exact letter case), as the value at the same index.
  template <typename Enum>
  Status choice(std::string_view key, std::initializer_list<std::pair<std::string_view, Enum>> names, Enum& out) {
    std::string expected = "one of";
    for (const auto& [name, value] : names) expected += std::string(expected.size() > 6 ? ", `" : " `") + std::string(name) + "`";
    return field(key, false, expected, [&](const toml::node& n) {
      if (!n.is_string()) return false;
      for (const auto& [name, value] : names)
        if (n.as_string()->get() == name) {
          out = value;
          return true;
        }
      return false;
    });
  }

 private:
  Status field(std::string_view key, bool required, std::string_view expected,
               const std::function<bool(const toml::node&)>& take) {
    const toml::node* node = table_.get(key);
    if (!node) {
      if (required) return fail("missing field `" + std::string(key) + "` in " + record_ + at(table_));
      return {};
    }
    if (take(*node)) return {};
    std::string found(toml_type_name(*node));
    if (node->is_string()) found = "the string \"" + node->as_string()->get() + "\"";
    if (node->is_integer()) found = "the integer " + std::to_string(node->as_integer()->get());
    return fail("`" + std::string(key) + "` in " + record_ + " must be " + std::string(expected) + ", not " + found +
                at(*node));
  }
  static std::string at(const toml::node& node) {
    const toml::source_position begin = node.source().begin;
    if (!begin) return "";
    return " at line " + std::to_string(begin.line) + " column " + std::to_string(begin.column);
  }

  std::string record_;
  const toml::table& table_;
};

Result<LauncherSettings> read_settings(const toml::table& table) {
  LauncherSettings s;
  TomlRecord r("struct Settings", table);
  for (Status step : {r.path("projects_dir", s.projects_dir, true), r.text("editor", s.editor),
                      r.flag("intro", s.intro), r.paths("hidden", s.hidden), r.count("crash_seen", s.crash_seen),
                      r.number("details_width", s.details_width), r.flag("scan_on_start", s.scan_on_start),
                      r.flag("announce_found", s.announce_found), r.flag("crash_reports", s.crash_reports),
                      r.flag("open_fullscreen", s.open_fullscreen), r.flag("loading_screen", s.loading_screen),
                      r.choice<Appearance>("appearance",
                                           {{"dark", Appearance::Dark},
                                            {"light", Appearance::Light},
                                            {"system", Appearance::System}},
                                           s.appearance)})
    if (!step) return std::unexpected(step.error());
  return s;
}

Result<LauncherProject> read_project_entry(const toml::table& table) {
  LauncherProject p;
  TomlRecord r("struct ProjectEntry", table);
  for (Status step : {r.text("name", p.name, true), r.path("path", p.path, true), r.text("engine", p.engine, true),
                      r.choice<ProjectTemplate>("template",
                                                {{"empty", ProjectTemplate::Empty},
                                                 {"3d", ProjectTemplate::Flat3d},
                                                 {"vr", ProjectTemplate::Vr}},
                                                p.template_kind),
                      r.flag("has_server", p.has_server), r.count("last_opened", p.last_opened),
                      r.flag("favorite", p.favorite)})
    if (!step) return std::unexpected(step.error());
  return p;
}

Result<LauncherFile> read_launcher_table(const toml::table& top) {
  LauncherFile file = default_launcher_file();
  if (const toml::node* settings = top.get("settings")) {
    if (!settings->is_table()) return fail("`settings` must be a table of struct Settings");
    Result<LauncherSettings> read = read_settings(*settings->as_table());
    if (!read) return std::unexpected(read.error());
    file.settings = std::move(*read);
  }
  if (const toml::node* projects = top.get("project")) {
    if (!projects->is_array()) return fail("`project` must be an array of struct ProjectEntry");
    for (const toml::node& entry : *projects->as_array()) {
      if (!entry.is_table()) return fail("`project` must be an array of struct ProjectEntry");
      Result<LauncherProject> read = read_project_entry(*entry.as_table());
      if (!read) return std::unexpected(read.error());
      file.projects.push_back(std::move(*read));
    }
  }
  return file;
}

}  // namespace

fs::path default_projects_folder() {
  if (const fs::path local = local_data_folder(); !local.empty()) return local / "Halvern Projects";
  if (const fs::path documents = documents_folder(); !documents.empty()) return documents / "Halvern Projects";
  return "Halvern Projects";
}

LauncherFile default_launcher_file() {
  LauncherFile file;
  file.settings.projects_dir = default_projects_folder();
  return file;
}

Result<LauncherFile> read_launcher_text(std::string_view text) {
  // toml++ reads ASCII only (toml_ascii.h).
  Result<std::string> ascii = ascii_toml_text(text);
  if (!ascii) return std::unexpected(ascii.error());
  try {
    const toml::table top = toml::parse(*ascii);
    return read_launcher_table(top);
  } catch (const toml::parse_error& e) {
    std::string message(e.description());
    const toml::source_position begin = e.source().begin;
    if (begin) message += " at line " + std::to_string(begin.line) + " column " + std::to_string(begin.column);
    return fail(std::move(message));
  }
}

Result<LauncherRead> load_launcher_file() {
  const fs::path roaming = roaming_data_folder();
  if (roaming.empty() || local_data_folder().empty()) return LauncherRead{default_launcher_file(), std::nullopt};
  const fs::path path = roaming / "Halvern Engine" / "config" / "launcher.toml";
  const std::string shown = lossy_utf8(path.string());

  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode))
    return LauncherRead{default_launcher_file(), path};
  Result<std::string> text = read_file(path);
  if (!text) return fail(shown + ": " + text.error().message);
  if (!json::is_utf8(*text)) return fail(shown + ": stream did not contain valid UTF-8");

  Result<LauncherFile> file = read_launcher_text(*text);
  if (!file) {
    // Moved aside so the next start reads the defaults instead; the engine
    // never writes this file itself.
    fs::path backup = path;
    backup += ".bak";
    (void)std::rename(path.c_str(), backup.c_str());
    return fail(shown + ": " + file.error().message);
  }
  return LauncherRead{std::move(*file), path};
}

UiTheme launcher_theme() {
  Result<LauncherRead> read = load_launcher_file();
  return read && read->file.settings.appearance == Appearance::Light ? UiTheme::Light : UiTheme::Dark;
}

}  // namespace hv::project

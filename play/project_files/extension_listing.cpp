#include "play/project_files/extension_listing.h"

#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <system_error>

#include "platform/text/white_space.h"
#include "json/files/text_file.h"
#include "platform/fs/files.h"
#include "platform/fs/inside.h"
#include "platform/text/text_lines.h"
#include "platform/text/utf8.h"
#include "play/project_files/extension.h"

namespace hv::play {

namespace fs = std::filesystem;

namespace {

json::Value optional_text(const std::optional<std::string>& text) { return text ? json::Value(*text) : json::Value(); }

json::Value text_list(const std::vector<std::string>& items) {
  json::Value out = json::Value::array();
  for (const std::string& item : items) out.push_back(json::Value(item));
  return out;
}

bool ends_with_md_any_case(std::string_view name) {
  if (name.size() < 4) return false;  // ".md" alone names no extension
  const std::string_view tail = name.substr(name.size() - 3);
  return tail[0] == '.' && (tail[1] == 'm' || tail[1] == 'M') && (tail[2] == 'd' || tail[2] == 'D');
}

// The pages of one docs folder, in page order, at most 200; a page too large
// or unreadable becomes an error entry instead.
json::Value load_doc_pages(const fs::path& folder, const fs::path& shown, json::Value& errors) {
  std::vector<std::string> files = list_doc_files(folder);
  std::stable_sort(files.begin(), files.end(),
                   [](const std::string& a, const std::string& b) { return doc_page_before(a, b); });
  if (files.size() > kExtensionPagesLimit) files.resize(kExtensionPagesLimit);
  json::Value pages = json::Value::array();
  for (const std::string& file : files) {
    const fs::path path = folder / file;
    const fs::path shown_path = shown / file;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && static_cast<std::uintmax_t>(st.st_size) > kExtensionPageBytes) {
      errors.push_back(extension_error_entry(shown_path, "larger than 512 KB, not shown"));
      continue;
    }
    Result<std::string> text = read_file(path);
    if (text && !json::is_utf8(*text)) text = fail("stream did not contain valid UTF-8");
    if (!text) {
      errors.push_back(extension_error_entry(shown_path, text.error().message));
      continue;
    }
    json::Value page = json::Value::object();
    page.set("file", json::Value(lossy_utf8(file)));
    page.set("title", json::Value(doc_page_title(file, *text)));
    page.set("text", json::Value(std::move(*text)));
    pages.push_back(std::move(page));
  }
  return pages;
}

json::Value extension_entry(const ExtensionManifest& manifest, const ExtensionRoot& root, const fs::path& shown,
                            json::Value pages) {
  json::Value commands = json::Value::array();
  for (const ExtensionCommand& command : manifest.commands) {
    json::Value entry = json::Value::object();
    entry.set("name", json::Value(command.name));
    entry.set("script", json::Value(command.script));
    entry.set("about", optional_text(command.about));
    commands.push_back(std::move(entry));
  }
  json::Value out = json::Value::object();
  out.set("id", json::Value(manifest.id));
  out.set("name", json::Value(manifest.name));
  out.set("version", json::Value(manifest.version));
  out.set("description", optional_text(manifest.description));
  out.set("place", json::Value(root.place));
  out.set("folder", json::Value(lossy_utf8(shown.string())));
  out.set("docs", std::move(pages));
  out.set("scripts", text_list(manifest.scripts));
  out.set("commands", std::move(commands));
  return out;
}

}  // namespace

json::Value extension_error_entry(const fs::path& path, std::string_view text) {
  json::Value out = json::Value::object();
  out.set("path", json::Value(lossy_utf8(path.string())));
  out.set("error", json::Value(text));
  return out;
}

std::vector<std::string> list_doc_files(const fs::path& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return out;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code sec;
    const fs::file_status status = it->symlink_status(sec);
    if (sec || !fs::is_regular_file(status)) continue;
    std::string name = it->path().filename().string();
    if (ends_with_md_any_case(name)) out.push_back(std::move(name));
  }
  return out;
}

bool doc_page_before(std::string_view a, std::string_view b) {
  const bool a_index = a == "index.md", b_index = b == "index.md";
  if (a_index != b_index) return a_index;
  return a < b;
}

std::string doc_page_title(std::string_view file, std::string_view text) {
  for (std::string_view line : text_lines(text))
    if (line.starts_with("# ")) return std::string(hv::trim_white_space(line.substr(2)));
  std::string_view stem = file;
  while (stem.ends_with(".md")) stem.remove_suffix(3);
  std::string title = lossy_utf8(stem);
  std::replace(title.begin(), title.end(), '_', ' ');
  std::replace(title.begin(), title.end(), '-', ' ');
  return title;
}

json::Value load_extensions(const std::vector<ExtensionRoot>& roots) {
  json::Value extensions = json::Value::array();
  json::Value errors = json::Value::array();
  std::vector<std::string> ids;
  for (const ExtensionRoot& root : roots) {
    std::optional<std::vector<fs::path>> folders = list_subfolders(root.folder);
    if (!folders) continue;
    std::sort(folders->begin(), folders->end());
    for (const fs::path& folder : *folders) {
      const fs::path shown = root.shown / folder.filename();
      const fs::path manifest_path = shown / "extension.json";
      Result<std::optional<ExtensionManifest>> loaded = load_extension(folder);
      if (!loaded) {
        errors.push_back(extension_error_entry(manifest_path, loaded.error().message));
        continue;
      }
      if (!*loaded) continue;
      const ExtensionManifest& manifest = **loaded;

      json::Value pages = json::Value::array();
      if (Result<fs::path> docs = project_path(folder, manifest.docs); !docs) {
        errors.push_back(extension_error_entry(manifest_path, "docs: " + docs.error().message));
      } else {
        pages = load_doc_pages(*docs, shown / manifest.docs, errors);
      }

      // Every script is checked now, though it runs only later, so a broken
      // one shows up in the listing.
      for (const std::string& script : manifest.scripts)
        if (Result<std::string> read = extension_command_script(folder, script); !read)
          errors.push_back(extension_error_entry(manifest_path, read.error().message));
      for (const ExtensionCommand& command : manifest.commands)
        if (Result<std::string> read = extension_command_script(folder, command.script); !read)
          errors.push_back(extension_error_entry(manifest_path, read.error().message));

      // An id already listed from an earlier root hides this one.
      if (std::find(ids.begin(), ids.end(), manifest.id) != ids.end()) continue;
      ids.push_back(manifest.id);
      extensions.push_back(extension_entry(manifest, root, shown, std::move(pages)));
    }
  }
  std::span<json::Value> items = extensions.items();
  std::stable_sort(items.begin(), items.end(), [](const json::Value& a, const json::Value& b) {
    return a.find("id")->as_string() < b.find("id")->as_string();
  });
  json::Value out = json::Value::object();
  out.set("extensions", std::move(extensions));
  out.set("errors", std::move(errors));
  return out;
}

}  // namespace hv::play

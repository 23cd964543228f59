#include "play/project_files/extension.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "json/files/text_file.h"
#include "json/read/read.h"
#include "platform/fs/files.h"
#include "platform/fs/inside.h"
#include "platform/fs/project_file.h"
#include "platform/text/quote.h"
#include "platform/text/utf8.h"

namespace hv::play {

namespace fs = std::filesystem;

json::Form<ExtensionCommand> json_form(json::Tag<ExtensionCommand>) {
  static const auto form = json::record<ExtensionCommand>("CommandDef", {
                                                                            {"name", &ExtensionCommand::name, json::required},
                                                                            {"script", &ExtensionCommand::script, json::required},
                                                                            {"about", &ExtensionCommand::about},
                                                                        });
  return form;
}

json::Form<ExtensionManifest> json_form(json::Tag<ExtensionManifest>) {
  static const auto form = json::record<ExtensionManifest>("Manifest", {
                                                                           {"id", &ExtensionManifest::id, json::required},
                                                                           {"name", &ExtensionManifest::name, json::required},
                                                                           {"version", &ExtensionManifest::version, json::required},
                                                                           {"description", &ExtensionManifest::description},
                                                                           {"docs", &ExtensionManifest::docs},
                                                                           {"scripts", &ExtensionManifest::scripts},
                                                                           {"commands", &ExtensionManifest::commands},
                                                                       });
  return form;
}

bool is_valid_extension_id(std::string_view id) {
  if (id.empty()) return false;
  for (char c : id)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  static constexpr std::string_view devices[] = {"con", "prn", "aux", "nul"};
  for (std::string_view d : devices)
    if (id == d) return false;
  return !(id.size() == 4 && (id.starts_with("com") || id.starts_with("lpt")) && id[3] >= '1' && id[3] <= '9');
}

Result<std::optional<ExtensionManifest>> load_extension(const fs::path& folder) {
  using Found = std::optional<ExtensionManifest>;
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) {
    if (errno == ENOENT) return Found();
    return fail(system_error_text(errno));
  }
  if (S_ISLNK(st.st_mode)) return fail("the extension folder is a link, which games may not use");
  if (Result<fs::path> joined = project_path(folder, "extension.json"); !joined)
    return std::unexpected(joined.error());
  Result<ProjectFile> file = open_project_file(folder, "extension.json", ProjectLinks::none);
  if (!file) {
    if (is_not_found(file.error())) return Found();
    return std::unexpected(file.error());
  }
  if (::fstat(file->fd(), &st) == 0 && static_cast<std::size_t>(st.st_size) > kExtensionManifestLimit)
    return fail("extension.json is larger than 64 KB");
  Result<std::string> text = file->read(kExtensionManifestLimit + 1);
  if (!text) return std::unexpected(text.error());
  if (text->size() > kExtensionManifestLimit) return fail("extension.json is larger than 64 KB");
  if (!json::is_utf8(*text)) return fail("stream did not contain valid UTF-8");
  Result<ExtensionManifest> manifest = json::read_text<ExtensionManifest>(*text);
  if (!manifest) return std::unexpected(manifest.error());
  fs::path named = folder;
  while (named.has_relative_path() && !named.has_filename()) named = named.parent_path();
  const std::string folder_name = lossy_utf8(named.filename().string());
  if (!is_valid_extension_id(manifest->id))
    return fail("id " + quote(manifest->id) + " must be lowercase letters, digits and -");
  if (manifest->id != folder_name)
    return fail("id " + quote(manifest->id) + " must match its folder name " + quote(folder_name));
  return Found(std::move(*manifest));
}

Result<std::string> extension_command_script(const fs::path& folder, std::string_view path) {
  if (path.size() < 5 || !path.ends_with(".luau")) return fail(quote(path) + " must be a .luau file");
  if (Result<fs::path> joined = project_path(folder, path); !joined) return std::unexpected(joined.error());
  const std::string as_written(path);
  Result<ProjectFile> file = open_project_file(folder, path, ProjectLinks::none);
  if (!file) return fail(as_written + ": " + file.error().message);
  struct stat st {};
  if (::fstat(file->fd(), &st) == 0 && static_cast<std::size_t>(st.st_size) > kExtensionScriptLimit)
    return fail(as_written + ": larger than 256 KB");
  Result<std::string> text = file->read(kExtensionScriptLimit + 1);
  if (!text) return fail(as_written + ": " + text.error().message);
  if (text->size() > kExtensionScriptLimit) return fail(as_written + ": larger than 256 KB");
  if (!json::is_utf8(*text)) return fail(as_written + ": stream did not contain valid UTF-8");
  return text;
}

std::optional<std::vector<fs::path>> list_subfolders(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return std::nullopt;
  std::vector<fs::path> out;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code sec;
    if (it->is_directory(sec) && !it->is_symlink(sec)) out.push_back(it->path());
  }
  return out;
}

}  // namespace hv::play

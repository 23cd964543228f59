#include "play/project_files/extension_copy.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "platform/text/quote.h"
#include "platform/fs/files.h"
#include "platform/fs/inside.h"
#include "platform/text/utf8.h"
#include "play/project_files/extension.h"

namespace hv::play {

namespace fs = std::filesystem;

namespace {

// The files below `source`, depth first from the folder found last, with
// where each goes below `destination`.
Result<std::vector<ExtensionCopyFile>> collect_extension_files(const fs::path& source, const fs::path& destination,
                                                               std::string_view id) {
  std::vector<ExtensionCopyFile> files;
  std::uintmax_t bytes = 0;
  std::vector<fs::path> folders{source};
  while (!folders.empty()) {
    const fs::path folder = std::move(folders.back());
    folders.pop_back();
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return fail(ec.message());
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) return fail(ec.message());
      struct stat st {};
      if (::lstat(it->path().c_str(), &st) != 0) continue;
      if (S_ISLNK(st.st_mode)) continue;  // never followed, never copied
      if (S_ISDIR(st.st_mode)) {
        folders.push_back(it->path());
        continue;
      }
      files.push_back({it->path(), destination / it->path().lexically_relative(source)});
      bytes += static_cast<std::uintmax_t>(st.st_size);
      if (files.size() > kExtensionCopyFiles || bytes > kExtensionCopyBytes)
        return fail(std::string(id) + " is larger than 500 files or 32 MB");
    }
  }
  return files;
}

}  // namespace

Status copy_extension_files(const std::vector<ExtensionCopyFile>& files, const fs::path& destination) {
  auto undo = [&](std::string message) -> Status {
    std::error_code ignored;
    fs::remove_all(destination, ignored);
    return fail(std::move(message));
  };
  for (const ExtensionCopyFile& file : files) {
    std::error_code ec;
    fs::create_directories(file.to.parent_path(), ec);
    if (ec) return undo(ec.message());
    fs::copy_file(file.from, file.to, ec);
    if (ec) return undo(lossy_utf8(file.from.string()) + ": " + ec.message());
  }
  return {};
}

Result<json::Value> add_user_extension(const fs::path& project, const fs::path& user_folder, std::string_view id) {
  if (!is_valid_extension_id(id)) return fail("no extension " + hv::quote(id));
  const fs::path source = user_folder / std::string(id);
  Result<std::optional<ExtensionManifest>> loaded = load_extension(source);
  if (!loaded) return std::unexpected(loaded.error());
  if (!*loaded) return fail("no extension " + hv::quote(id) + " in " + lossy_utf8(user_folder.string()));

  const std::string folder = "extensions/" + std::string(id);
  Result<fs::path> destination = project_path(project, folder);
  if (!destination) return std::unexpected(destination.error());
  struct stat st {};
  if (::stat(destination->c_str(), &st) == 0) return fail(folder + " exists in the game");

  Result<std::vector<ExtensionCopyFile>> files = collect_extension_files(source, *destination, id);
  if (!files) return std::unexpected(files.error());
  if (Status copied = copy_extension_files(*files, *destination); !copied) return std::unexpected(copied.error());

  json::Value out = json::Value::object();
  out.set("id", json::Value(id));
  out.set("files", json::Value(static_cast<std::uint64_t>(files->size())));
  out.set("folder", json::Value(folder));
  return out;
}

}  // namespace hv::play

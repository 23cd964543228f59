#include "play/files/entry_paths.h"

#include "platform/fs/inside.h"
#include "platform/fs/project_file.h"

namespace hv::play {

Result<std::string> project_entry_name(std::string_view kind, std::string_view name) {
  if (name.empty()) return fail("an empty name does not name a project file");
  std::string relative(kind);
  relative += '/';
  relative += name;
  relative += ".json";
  if (Status plain = check_relative_path(relative); !plain) return std::unexpected(plain.error());
  if (Status portable = check_portable_path(relative); !portable) return std::unexpected(portable.error());
  return relative;
}

Result<std::filesystem::path> write_project_entry(const std::filesystem::path& project, std::string_view kind,
                                                  std::string_view name, std::string_view bytes) {
  Result<std::string> relative = project_entry_name(kind, name);
  if (!relative) return std::unexpected(relative.error());
  return write_project_file(project, *relative, bytes);
}

}  // namespace hv::play

#include "platform/fs/folder_key.h"

#include <system_error>

namespace hv {

namespace fs = std::filesystem;

fs::path folder_key(const fs::path& folder) {
  std::error_code ec;
  fs::path key = fs::weakly_canonical(fs::absolute(folder, ec), ec);
  if (ec) key = fs::absolute(folder, ec).lexically_normal();
  if (!key.has_filename()) key = key.parent_path();
  return key;
}

}  // namespace hv

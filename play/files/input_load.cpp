#include "play/files/input_load.h"

#include <system_error>

#include "engine/actions/input_file.h"
#include "platform/fs/files.h"

namespace hv::play {

namespace fs = std::filesystem;

InputLoad load_input(const fs::path& project, engine::ActionMap& map, const PlayerSettings& settings) {
  InputLoad out;
  const fs::path file = project / "input.json";
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(file, ec))) {
    map = engine::default_input_map();
  } else if (Result<std::string> text = read_file(file); !text) {
    out.read = fail("input.json: " + text.error().message);
  } else if (auto read = engine::read_input_file("input.json", *text); !read) {
    out.read = fail(read.error().message());
  } else {
    map = std::move(*read);
  }
  out.skipped_bindings = settings.apply_bindings(map);
  return out;
}

}  // namespace hv::play

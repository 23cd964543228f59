// The screen loader: ui/ files into the engine's screens, the built-in
// "dialogue" screen when the game has none, shown screens that are gone
// closed.

#include <algorithm>
#include <atomic>
#include <map>

#include "asset/load/png_rgba.h"
#include "engine/assets/textures.h"
#include "engine/core/engine.h"
#include "engine/game_ui/screen_reader.h"
#include "platform/fs/project_file.h"
#include "play/branding/screen_images.h"
#include "play/game/content_frame.h"
#include "play/game/game.h"
#include "play/game/kind_registry.h"
#include "play/game/screen_loader.h"
#include "play/project_files/data_bundle.h"
#include "play/project_files/json_position.h"

namespace hv::play {

namespace {

// Image numbers are unique in the process, whoever makes the image.
uint64_t next_image_id() {
  static std::atomic<uint64_t> next_id{1};
  return next_id.fetch_add(1);
}

}  // namespace

std::shared_ptr<const engine::UiImage> blank_image() {
  auto image = std::make_shared<engine::UiImage>();
  image->rgba.assign(4, 0);
  image->width = 1;
  image->height = 1;
  image->id = next_image_id();
  return image;
}

engine::ImageLoader project_screen_images(const std::filesystem::path& folder, uint64_t& used_bytes) {
  return [folder, &used_bytes](std::string_view src) -> Result<std::shared_ptr<const engine::UiImage>> {
    if (!ends_with_png(src)) return fail("only PNG files work");
    Result<ProjectFile> opened = open_project_file(folder, src, ProjectLinks::none);
    if (!opened) return std::unexpected(opened.error());
    Result<std::string> bytes = opened->read();
    if (!bytes) return std::unexpected(bytes.error());
    const auto over_budget = [&](uint64_t size) { return used_bytes + size > kScreenImageBytes; };
    const std::string too_much = std::string(src) + ": UI images would use more than 256 MB";
    // The header gives the decoded size: an image over the budget is
    // refused before its pixels are unpacked.
    if (const std::optional<asset::PngSize> header = asset::peek_png_size(*bytes);
        header && over_budget(uint64_t{header->width} * header->height * 4))
      return fail(too_much);
    Result<engine::TextureImage> decoded = engine::decode_png_rgba(*bytes, true);
    if (!decoded) return std::unexpected(decoded.error());
    const uint64_t size = decoded->image.pixels.size();
    if (over_budget(size)) return fail(too_much);
    used_bytes += size;
    auto image = std::make_shared<engine::UiImage>();
    image->rgba = std::move(decoded->image.pixels);
    image->width = decoded->image.width;
    image->height = decoded->image.height;
    image->id = next_image_id();
    return std::shared_ptr<const engine::UiImage>(std::move(image));
  };
}

void Game::load_screens(engine::Engine& engine) {
  uint64_t used = 0;
  const engine::ImageLoader images = project_screen_images(folder, used);
  DataBundle bundle = load_data_bundle(folder, "ui", list_content_files(folder / "ui", "json"));
  std::vector<std::string> errors = std::move(bundle.errors);
  std::map<std::string, std::shared_ptr<const engine::ScreenDef>, std::less<>> screens;
  for (const ContentEntry& entry : bundle.entries) {
    std::optional<std::string> failure;
    if (!entry.text) {
      failure = entry.text.error().message;
    } else if (auto def = engine::read_screen_defs(entry.file_label, *entry.text, images)) {
      screens.insert_or_assign(entry.asset_name, std::make_shared<const engine::ScreenDef>(std::move(*def)));
    } else {
      failure = def.error().text();
    }
    if (!failure) continue;
    if (entry.from_bundle) failure = strip_json_position(*failure);
    // A screen whose file now fails keeps its last good definition.
    if (auto old = engine.ui.screens.find(entry.asset_name); old != engine.ui.screens.end())
      screens.insert_or_assign(entry.asset_name, old->second);
    errors.push_back(std::move(*failure));
  }
  for (std::string& error : errors) report_error(std::move(error));
  if (!screens.contains("dialogue")) {
    const engine::ImageLoader none = [](std::string_view) -> Result<std::shared_ptr<const engine::UiImage>> {
      return fail("the built-in screen has no images");
    };
    if (auto def = engine::read_screen_defs("dialogue", engine::builtin_dialogue_screen(), none))
      screens.emplace("dialogue", std::make_shared<const engine::ScreenDef>(std::move(*def)));
    else
      report_error(def.error().text());
  }
  engine.ui.screens = std::move(screens);
  std::erase_if(engine.ui.open, [&](const std::string& name) { return !engine.ui.screens.contains(name); });
}

namespace {
constexpr FolderClaim kScreensFolders[] = {{"ui"}};
// Screens are reloaded with the textures and materials they are drawn with.
constexpr ChangeKind kScreensNeeds[] = {ChangeKind::TexturesAndMaterials};
}  // namespace

extern const KindRow kScreensRow{
    .kind = ChangeKind::Screens,
    .name = "screens",
    .folders = kScreensFolders,
    .line = "Reloading screens",
    .load =
        [](const KindLoad& l) {
          // A whole load starts with no screen shown and no interface data.
          if (l.whole_load) l.engine.ui.reset();
          l.game.load_screens(l.engine);
        },
    .needs = kScreensNeeds,
};

}  // namespace hv::play

#include "platform/text/ascii_case.h"
#include "play/branding/screen_images.h"

#include "platform/fs/project_file.h"

namespace hv::play {

bool ends_with_png(std::string_view name) {
  return ascii_iends_with(name, ".png");
}

namespace {

std::string over_budget(std::string_view name) {
  return std::string(name) + ": UI images would use more than " + std::to_string(kScreenImageBudget >> 20) + " MB";
}

}  // namespace

Result<RgbaImage> load_screen_image(const std::filesystem::path& project, std::uint64_t& total,
                                    std::string_view name) {
  if (!ends_with_png(name)) return fail("only PNG files work");
  // Checked and opened in one step: the project path check's refusals, and
  // no link on the way.
  Result<ProjectFile> file = open_project_file(project, name, ProjectLinks::none);
  if (!file) return std::unexpected(file.error());
  auto bytes = file->read();
  if (!bytes) return std::unexpected(bytes.error());
  // The header says how large the pixels are: an image over the budget is
  // refused before it is decoded.
  const std::uint64_t room = kScreenImageBudget - total;
  auto image = decode_png_rgba(*bytes, room);
  if (!image) {
    if (image.error().stage == PngError::Stage::TooLarge) return fail(over_budget(name));
    return fail(image.error().message);
  }
  total += image->pixels.size();
  return std::move(*image);
}

}  // namespace hv::play

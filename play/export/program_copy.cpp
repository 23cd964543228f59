#include "play/export/program_copy.h"

#include "platform/fs/files.h"
#include "play/pe/pe_image.h"
#include "play/pe/resource_section.h"

namespace hv::play {
namespace {

constexpr std::uint16_t kConsoleSubsystem = 3;
constexpr std::uint16_t kWindowsSubsystem = 2;

// Where the subsystem field lies when the file looks like a console
// program; nothing for anything else.
std::optional<std::size_t> console_subsystem_field(std::string_view bytes) {
  if (bytes.size() < 64 || bytes[0] != 'M' || bytes[1] != 'Z') return std::nullopt;
  std::uint64_t e = *read_u32_at(bytes, 60);
  if (e + 4 > bytes.size() || bytes.compare(e, 4, std::string_view("PE\0\0", 4)) != 0) return std::nullopt;
  auto magic = read_u16_at(bytes, e + 24);
  if (!magic || (*magic != 0x10B && *magic != 0x20B)) return std::nullopt;
  auto subsystem = read_u16_at(bytes, e + 92);
  if (!subsystem || *subsystem != kConsoleSubsystem) return std::nullopt;
  return static_cast<std::size_t>(e + 92);
}

// The game's icon as icon images; failures come as program copy errors.
Result<std::vector<IconImage>> game_icon_images(const std::filesystem::path& game, const std::string& icon_path) {
  auto icon = load_icon_png(game, icon_path);
  if (!icon) return fail(program_copy_error(icon.error().message));
  auto images = make_icon_images(*icon);
  if (!images) return fail(program_copy_error(images.error().message));
  return images;
}

}  // namespace

std::string program_copy_error(std::string_view text) {
  return "the exe could not take the game's name and icon: " + std::string(text);
}

VersionInfo set_version_strings(const Manifest& manifest, std::string_view product_name,
                                std::string_view exe_file_name) {
  VersionInfo info;
  const std::string product(product_name);
  info.strings = {
      {"FileDescription", product},
      {"ProductName", product},
      {"InternalName", product},
      {"OriginalFilename", std::string(exe_file_name)},
  };
  if (manifest.version) {
    info.strings.push_back({"FileVersion", *manifest.version});
    info.strings.push_back({"ProductVersion", *manifest.version});
    if (auto numbers = parse_game_version(*manifest.version)) info.version = *numbers;
  }
  if (manifest.company) info.strings.push_back({"CompanyName", *manifest.company});
  if (manifest.copyright) info.strings.push_back({"LegalCopyright", *manifest.copyright});
  return info;
}

Status apply_version_block(ResourceTree& tree, const VersionInfo& info) {
  auto block = build_version_block(info);
  if (!block) return std::unexpected(block.error());
  tree.erase(ResourceName::id(kVersionType));
  tree[ResourceName::id(kVersionType)][ResourceName::id(1)][kEnglishUs] = ResourceData{std::move(*block), 0};
  return {};
}

std::string icon_group_bytes(const std::vector<IconImage>& images) {
  std::string out(6 + 14 * images.size(), '\0');
  write_u16_at(out, 0, 0);
  write_u16_at(out, 2, 1);
  write_u16_at(out, 4, static_cast<std::uint16_t>(images.size()));
  for (std::size_t i = 0; i < images.size(); ++i) {
    const std::size_t at = 6 + 14 * i;
    const char side = images[i].size < 256 ? static_cast<char>(images[i].size) : '\0';
    out[at] = side;
    out[at + 1] = side;
    // colour count and reserved stay 0
    write_u16_at(out, at + 4, 1);   // planes
    write_u16_at(out, at + 6, 32);  // bits per pixel
    write_u32_at(out, at + 8, static_cast<std::uint32_t>(images[i].png.size()));
    write_u16_at(out, at + 12, static_cast<std::uint16_t>(i + 1));
  }
  return out;
}

void apply_icons(ResourceTree& tree, const std::vector<IconImage>& images) {
  tree.erase(ResourceName::id(kIconType));
  tree.erase(ResourceName::id(kIconGroupType));
  for (std::size_t i = 0; i < images.size(); ++i)
    tree[ResourceName::id(kIconType)][ResourceName::id(static_cast<std::uint16_t>(i + 1))][kEnglishUs] =
        ResourceData{images[i].png, 0};
  tree[ResourceName::id(kIconGroupType)][ResourceName::id(1)][kEnglishUs] = ResourceData{icon_group_bytes(images), 0};
}

Status build_export_exe(const std::filesystem::path& copy, const std::filesystem::path& game,
                        const Manifest& manifest, std::string_view product_name, std::string_view exe_file_name) {
  auto bytes = read_file(copy);
  if (!bytes) return fail(copy.string() + ": " + bytes.error().message);
  auto subsystem = console_subsystem_field(*bytes);
  if (!subsystem) return {};  // only a console program is rewritten
  write_u16_at(*bytes, *subsystem, kWindowsSubsystem);

  auto image = check_pe_headers(std::move(*bytes));
  if (!image) return fail(program_copy_error(image.error().message));
  auto tree = parse_resource_tree(*image);
  if (!tree) return fail(program_copy_error(tree.error().message));
  if (auto applied = apply_version_block(*tree, set_version_strings(manifest, product_name, exe_file_name)); !applied)
    return fail(program_copy_error(applied.error().message));
  if (manifest.icon) {
    auto images = game_icon_images(game, *manifest.icon);
    if (!images) return std::unexpected(images.error());
    apply_icons(*tree, *images);
  }
  if (auto written = write_resource_section(*image, *tree); !written)
    return fail(program_copy_error(written.error().message));
  if (auto saved = write_file_atomic(copy, image->bytes); !saved) return fail(copy.string() + ": " + saved.error().message);
  return {};
}

Status write_icon_beside(const std::filesystem::path& png_path, const std::filesystem::path& game,
                         const Manifest& manifest) {
  if (!manifest.icon) return {};
  auto images = game_icon_images(game, *manifest.icon);
  if (!images) return std::unexpected(images.error());
  if (images->empty()) return {};
  if (auto saved = write_file_atomic(png_path, images->back().png); !saved)
    return fail(png_path.string() + ": " + saved.error().message);
  return {};
}

}  // namespace hv::play

#include "play/pe/resource_tree.h"

#include <vector>

#include "play/pe/utf16.h"

namespace hv::play {
namespace {

constexpr std::uint32_t kMaxEntries = 4096;

struct RawEntry {
  std::uint32_t name = 0;
  std::uint32_t offset = 0;
};

class TreeReader {
 public:
  TreeReader(const PeImage& image, std::uint64_t base) : image_(image), bytes_(image.bytes), base_(base) {}

  Result<std::vector<RawEntry>> directory(std::uint64_t at) {
    auto named = read_u16_at(bytes_, at + 12);
    if (!named) return std::unexpected(named.error());
    auto ids = read_u16_at(bytes_, at + 14);
    if (!ids) return std::unexpected(ids.error());
    std::uint32_t count = std::uint32_t{*named} + *ids;
    if (count > kMaxEntries) return fail("a resource directory claims more than 4096 entries");
    std::vector<RawEntry> entries(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      std::uint64_t pos = at + 16 + 8ull * i;
      auto name = read_u32_at(bytes_, pos);
      if (!name) return std::unexpected(name.error());
      auto offset = read_u32_at(bytes_, pos + 4);
      if (!offset) return std::unexpected(offset.error());
      entries[i] = {*name, *offset};
    }
    return entries;
  }

  Result<ResourceName> key(std::uint32_t name) {
    if (!(name & kResourceHighBit)) return ResourceName::id(static_cast<std::uint16_t>(name & 0xFFFF));
    std::uint64_t at = base_ + (name & ~kResourceHighBit);
    auto length = read_u16_at(bytes_, at);
    if (!length) return std::unexpected(length.error());
    std::vector<std::uint16_t> units(*length);
    for (std::uint16_t i = 0; i < *length; ++i) {
      auto unit = read_u16_at(bytes_, at + 2 + 2ull * i);
      if (!unit) return std::unexpected(unit.error());
      units[i] = *unit;
    }
    return ResourceName::text(utf8_from_utf16(units));
  }

  // The subdirectory an entry of the type or name level points at.
  Result<std::uint64_t> subdirectory(const RawEntry& e) {
    if (!(e.offset & kResourceHighBit)) return fail("a resource directory entry points at data too early");
    return base_ + (e.offset & ~kResourceHighBit);
  }

  Result<ResourceData> data(std::uint32_t offset) {
    std::uint64_t at = base_ + offset;
    auto rva = read_u32_at(bytes_, at);
    if (!rva) return std::unexpected(rva.error());
    auto size = read_u32_at(bytes_, at + 4);
    if (!size) return std::unexpected(size.error());
    auto code_page = read_u32_at(bytes_, at + 8);
    if (!code_page) return std::unexpected(code_page.error());
    auto pos = rva_to_file_position(image_, *rva);
    if (!pos) return std::unexpected(pos.error());
    if (*pos + *size > bytes_.size()) return fail("a resource runs past the end of the exe");
    return ResourceData{bytes_.substr(*pos, *size), *code_page};
  }

 private:
  const PeImage& image_;
  const std::string& bytes_;
  std::uint64_t base_;
};

}  // namespace

Result<ResourceTree> parse_resource_tree(const PeImage& image) {
  ResourceTree tree;
  auto dir = read_data_directory(image, 2);
  if (!dir) return std::unexpected(dir.error());
  if (dir->address == 0 || dir->size == 0) return tree;
  auto base = rva_to_file_position(image, dir->address);
  if (!base) return std::unexpected(base.error());
  TreeReader reader(image, *base);

  auto types = reader.directory(*base);
  if (!types) return std::unexpected(types.error());
  for (const RawEntry& t : *types) {
    auto type_key = reader.key(t.name);
    if (!type_key) return std::unexpected(type_key.error());
    auto type_dir = reader.subdirectory(t);
    if (!type_dir) return std::unexpected(type_dir.error());
    auto names = reader.directory(*type_dir);
    if (!names) return std::unexpected(names.error());
    // A repeated type or name merges into its first occurrence.
    ResourceNames& by_name = tree[*type_key];
    for (const RawEntry& n : *names) {
      auto name_key = reader.key(n.name);
      if (!name_key) return std::unexpected(name_key.error());
      auto name_dir = reader.subdirectory(n);
      if (!name_dir) return std::unexpected(name_dir.error());
      auto languages = reader.directory(*name_dir);
      if (!languages) return std::unexpected(languages.error());
      ResourceLanguages& by_language = by_name[*name_key];
      for (const RawEntry& l : *languages) {
        if (l.name & kResourceHighBit) return fail("a resource language is a name, not a number");
        if (l.offset & kResourceHighBit) return fail("the resource tree is deeper than three levels");
        auto data = reader.data(l.offset);
        if (!data) return std::unexpected(data.error());
        by_language[static_cast<std::uint16_t>(l.name & 0xFFFF)] = std::move(*data);
      }
    }
  }
  return tree;
}

}  // namespace hv::play

#include "play/pe/resource_section.h"

#include <algorithm>
#include <map>
#include <vector>

#include "play/pe/utf16.h"

namespace hv::play {
namespace {

constexpr std::uint32_t kResourceCharacteristics = 0x40000040;  // initialized data, readable
constexpr char kRsrcName[8] = {'.', 'r', 's', 'r', 'c', 0, 0, 0};
constexpr char kRsrcOldName[8] = {'.', 'r', 's', 'r', 'c', 'o', 'l', 'd'};

std::uint64_t align_up(std::uint64_t v, std::uint64_t alignment) { return (v + alignment - 1) / alignment * alignment; }

void put_u16(std::string& out, std::size_t pos, std::uint16_t v) { write_u16_at(out, pos, v); }
void put_u32(std::string& out, std::size_t pos, std::uint32_t v) { write_u32_at(out, pos, v); }

// One directory of the section: its position and its entries' keys in order.
struct DirLayout {
  std::size_t pos = 0;
  std::uint16_t named = 0;
  std::uint16_t ids = 0;
};

template <class Map>
Result<DirLayout> count_keys(const Map& entries) {
  if (entries.size() > 0xFFFF) return fail("a resource directory would hold more than 65535 entries");
  DirLayout d;
  for (const auto& [key, value] : entries) {
    if constexpr (std::is_same_v<typename Map::key_type, ResourceName>) {
      if (key.is_text())
        ++d.named;
      else
        ++d.ids;
    } else {
      ++d.ids;
    }
  }
  return d;
}

void write_dir_header(std::string& out, const DirLayout& d) {
  // Characteristics, TimeDateStamp, MajorVersion and MinorVersion stay 0.
  put_u16(out, d.pos + 12, d.named);
  put_u16(out, d.pos + 14, d.ids);
}

}  // namespace

Result<std::string> build_resource_section(const ResourceTree& tree, std::uint32_t section_rva) {
  // Directories: the root, one per type, one per name (type by type).
  auto root = count_keys(tree);
  if (!root) return std::unexpected(root.error());
  std::size_t at = 16 + 8 * tree.size();
  std::vector<DirLayout> type_dirs, name_dirs;
  for (const auto& [type, names] : tree) {
    auto d = count_keys(names);
    if (!d) return std::unexpected(d.error());
    d->pos = at;
    at += 16 + 8 * names.size();
    type_dirs.push_back(*d);
  }
  std::size_t leaves = 0;
  for (const auto& [type, names] : tree) {
    for (const auto& [name, languages] : names) {
      auto d = count_keys(languages);
      if (!d) return std::unexpected(d.error());
      d->pos = at;
      at += 16 + 8 * languages.size();
      name_dirs.push_back(*d);
      leaves += languages.size();
    }
  }
  const std::size_t data_entries = at;
  at += 16 * leaves;

  // Each distinct text once, in order of first use: type texts, then the
  // name texts of each type in turn.
  std::map<std::string, std::size_t> string_pos;
  std::vector<const std::string*> strings;
  auto place = [&](const ResourceName& key) -> Status {
    if (!key.is_text() || string_pos.contains(key.as_text())) return {};
    std::size_t units = utf16_units(key.as_text()).size();
    if (units > 0xFFFF) return fail("a resource name is longer than 65535 characters");
    string_pos[key.as_text()] = at;
    strings.push_back(&key.as_text());
    at += 2 + 2 * units;
    return {};
  };
  for (const auto& [type, names] : tree)
    if (auto s = place(type); !s) return std::unexpected(s.error());
  for (const auto& [type, names] : tree)
    for (const auto& [name, languages] : names)
      if (auto s = place(name); !s) return std::unexpected(s.error());
  at = align_up(at, 8);

  std::vector<std::size_t> data_pos;
  data_pos.reserve(leaves);
  std::size_t end = at;
  for (const auto& [type, names] : tree)
    for (const auto& [name, languages] : names)
      for (const auto& [language, data] : languages) {
        at = align_up(at, 8);
        data_pos.push_back(at);
        at += data.bytes.size();
        end = at;
      }
  if (leaves == 0) end = at;
  if (end > 0x7FFFFFFF || std::uint64_t{section_rva} + end > 0xFFFFFFFFull)
    return fail("the resources would not fit in the exe's address space");

  std::string out(end, '\0');
  DirLayout root_dir = *root;
  root_dir.pos = 0;
  write_dir_header(out, root_dir);
  auto key_field = [&](const ResourceName& key) -> std::uint32_t {
    return key.is_text() ? static_cast<std::uint32_t>(string_pos.at(key.as_text())) | kResourceHighBit : key.as_id();
  };
  std::size_t t = 0, n = 0, leaf = 0;
  for (const auto& [type, names] : tree) {
    put_u32(out, 16 + 8 * t, key_field(type));
    put_u32(out, 16 + 8 * t + 4, static_cast<std::uint32_t>(type_dirs[t].pos) | kResourceHighBit);
    write_dir_header(out, type_dirs[t]);
    std::size_t k = 0;
    for (const auto& [name, languages] : names) {
      const DirLayout& nd = name_dirs[n];
      std::size_t entry = type_dirs[t].pos + 16 + 8 * k;
      put_u32(out, entry, key_field(name));
      put_u32(out, entry + 4, static_cast<std::uint32_t>(nd.pos) | kResourceHighBit);
      write_dir_header(out, nd);
      std::size_t j = 0;
      for (const auto& [language, data] : languages) {
        std::size_t data_entry = data_entries + 16 * leaf;
        put_u32(out, nd.pos + 16 + 8 * j, language);
        put_u32(out, nd.pos + 16 + 8 * j + 4, static_cast<std::uint32_t>(data_entry));
        put_u32(out, data_entry, section_rva + static_cast<std::uint32_t>(data_pos[leaf]));
        put_u32(out, data_entry + 4, static_cast<std::uint32_t>(data.bytes.size()));
        put_u32(out, data_entry + 8, data.code_page);
        out.replace(data_pos[leaf], data.bytes.size(), data.bytes);
        ++j;
        ++leaf;
      }
      ++k;
      ++n;
    }
    ++t;
  }
  for (const std::string* s : strings) {
    std::size_t pos = string_pos.at(*s);
    std::vector<std::uint16_t> units = utf16_units(*s);
    put_u16(out, pos, static_cast<std::uint16_t>(units.size()));
    for (std::size_t i = 0; i < units.size(); ++i) put_u16(out, pos + 2 + 2 * i, units[i]);
  }
  return out;
}

std::uint32_t pe_checksum(std::string_view bytes, std::size_t checksum_pos) {
  auto byte = [&](std::size_t i) -> std::uint32_t {
    if (i >= checksum_pos && i < checksum_pos + 4) return 0;
    return static_cast<unsigned char>(bytes[i]);
  };
  std::uint64_t sum = 0;
  std::size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    sum += byte(i) | (byte(i + 1) << 8);
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  if (i < bytes.size()) {
    sum += byte(i);
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<std::uint32_t>(sum + bytes.size());
}

Status write_resource_section(PeImage& image, const ResourceTree& tree) {
  auto certificates = read_data_directory(image, 4);
  if (!certificates) return std::unexpected(certificates.error());
  if (certificates->address != 0) return fail("the exe is signed; changing it would break the signature");
  const std::uint64_t opt = image.optional_header;
  auto size_of_headers = read_u32_at(image.bytes, opt + 60);
  if (!size_of_headers) return std::unexpected(size_of_headers.error());
  const std::uint64_t new_header = image.section_table + kSectionHeaderSize * std::uint64_t{image.section_count};
  if (new_header + kSectionHeaderSize > *size_of_headers || image.section_count == 0xFFFF)
    return fail("the exe has no room for another section header");
  // Every field written below must already lie in the file.
  const std::uint64_t fields[] = {new_header + kSectionHeaderSize - 4, opt + 8, opt + 56, opt + 64,
                                  image.data_directories + 16ull + 4};
  for (std::uint64_t pos : fields) {
    if (auto v = read_u32_at(image.bytes, pos); !v) return std::unexpected(v.error());
  }
  auto initialized = read_u32_at(image.bytes, opt + 8);
  if (!initialized) return std::unexpected(initialized.error());

  std::uint64_t virtual_end = 0;
  std::uint64_t raw_end = image.bytes.size();
  for (std::size_t i = 0; i < image.section_count; ++i) {
    auto s = read_section_header(image, i);
    if (!s) return std::unexpected(s.error());
    virtual_end = std::max(virtual_end, std::uint64_t{s->virtual_address} + std::max(s->virtual_size, s->raw_size));
    raw_end = std::max(raw_end, std::uint64_t{s->raw_pointer} + s->raw_size);
  }
  const std::uint64_t rva = align_up(virtual_end, image.section_alignment);
  const std::uint64_t file_pos = align_up(raw_end, image.file_alignment);
  if (rva > 0xFFFFFFFFull || file_pos > 0xFFFFFFFFull)
    return fail("the resources would not fit in the exe's address space");
  auto section = build_resource_section(tree, static_cast<std::uint32_t>(rva));
  if (!section) return std::unexpected(section.error());
  const std::uint64_t n = section->size();
  const std::uint64_t raw_size = align_up(n, image.file_alignment);
  const std::uint64_t image_size = align_up(rva + n, image.section_alignment);
  if (file_pos + raw_size > 0xFFFFFFFFull || image_size > 0xFFFFFFFFull)
    return fail("the resources would not fit in the exe's address space");

  // From here on nothing can fail.
  std::string& bytes = image.bytes;
  bytes.resize(file_pos, '\0');
  bytes += *section;
  bytes.resize(file_pos + raw_size, '\0');
  for (std::size_t i = 0; i < image.section_count; ++i) {
    std::size_t pos = image.section_table + kSectionHeaderSize * i;
    if (bytes.compare(pos, 8, std::string_view(kRsrcName, 8)) == 0) bytes.replace(pos, 8, kRsrcOldName, 8);
  }
  std::string header(kSectionHeaderSize, '\0');
  header.replace(0, 8, kRsrcName, 8);
  put_u32(header, 8, static_cast<std::uint32_t>(n));
  put_u32(header, 12, static_cast<std::uint32_t>(rva));
  put_u32(header, 16, static_cast<std::uint32_t>(raw_size));
  put_u32(header, 20, static_cast<std::uint32_t>(file_pos));
  put_u32(header, 36, kResourceCharacteristics);
  bytes.replace(new_header, kSectionHeaderSize, header);

  image.section_count = static_cast<std::uint16_t>(image.section_count + 1);
  put_u16(bytes, image.signature + 6, image.section_count);
  put_u32(bytes, opt + 8, static_cast<std::uint32_t>(std::min<std::uint64_t>(0xFFFFFFFFull, *initialized + raw_size)));
  put_u32(bytes, opt + 56, static_cast<std::uint32_t>(image_size));
  put_u32(bytes, image.data_directories + 16, static_cast<std::uint32_t>(rva));
  put_u32(bytes, image.data_directories + 20, static_cast<std::uint32_t>(n));
  put_u32(bytes, opt + 64, pe_checksum(bytes, opt + 64));
  return {};
}

}  // namespace hv::play

/*
 * Reads the headers of a Windows exe held in memory and turns its addresses into file positions.
 * check_pe_headers comes first: it takes over the bytes and fills a PeImage with the offsets that
 * the directory, section and address lookups build on. Reads are checked against the end of the
 * bytes and fail with a message, while the two write functions do no checking and leave that to
 * their caller. Numbers are put together byte by byte as little-endian, whatever the host's byte
 * order.
 */
#include "play/pe/pe_image.h"

#include <algorithm>
#include <cstdio>

namespace hv::play {
namespace {

constexpr std::uint32_t kPe32 = 0x10B;
constexpr std::uint32_t kPe32Plus = 0x20B;

std::string ends_before(std::size_t length, std::uint64_t pos) {
  return "the exe ends at " + std::to_string(length) + " bytes, before offset " + std::to_string(pos);
}

// Zero needs its own test, since 0 & (0 - 1) is 0 and would pass.
bool is_power_of_two(std::uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

}  // namespace

std::string hex_text(std::uint64_t value) {
  // The longest text is 0x, 16 digits and the closing zero, 19 bytes.
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(value));
  return buf;
}

Result<std::uint16_t> read_u16_at(std::string_view bytes, std::uint64_t pos) {
  // pos is compared first so that the subtraction cannot wrap; pos + 2 could, for a huge pos. With
  // 10 bytes, pos 8 is the last that passes.
  if (pos > bytes.size() || bytes.size() - pos < 2) return fail(ends_before(bytes.size(), pos));
  // The step through unsigned char stops sign extension where char is signed: 0x90 would otherwise
  // become 0xFF90.
  auto b = [&](std::size_t i) { return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[pos + i])); };
  return static_cast<std::uint16_t>(b(0) | (b(1) << 8));
}

Result<std::uint32_t> read_u32_at(std::string_view bytes, std::uint64_t pos) {
  if (pos > bytes.size() || bytes.size() - pos < 4) return fail(ends_before(bytes.size(), pos));
  auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[pos + i])); };
  return b(0) | (b(1) << 8) | (b(2) << 16) | (b(3) << 24);
}

// The caller must make sure that pos and pos + 1 lie inside bytes; nothing grows the string.
void write_u16_at(std::string& bytes, std::size_t pos, std::uint16_t value) {
  bytes[pos] = static_cast<char>(value & 0xFF);
  bytes[pos + 1] = static_cast<char>(value >> 8);
}

void write_u32_at(std::string& bytes, std::size_t pos, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[pos + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

Result<PeImage> check_pe_headers(std::string bytes) {
  if (bytes.size() < 2 || bytes[0] != 'M' || bytes[1] != 'Z') return fail("not a Windows exe (no MZ header)");
  if (bytes.size() < 64) return fail(ends_before(bytes.size(), 60));
  PeImage image;
  auto sig = read_u32_at(bytes, 60);
  if (!sig) return std::unexpected(sig.error());
  // Held in 64 bits so that adding header offsets to a large 32-bit value cannot wrap.
  std::uint64_t e = *sig;
  // The length 4 is given because the signature contains zero bytes, at which a plain literal
  // would end.
  if (e + 4 > bytes.size() || bytes.compare(e, 4, std::string_view("PE\0\0", 4)) != 0)
    return fail("not a Windows exe (no PE signature)");
  auto sections = read_u16_at(bytes, e + 6);
  if (!sections) return std::unexpected(sections.error());
  auto optional_size = read_u16_at(bytes, e + 20);
  if (!optional_size) return std::unexpected(optional_size.error());
  auto magic = read_u16_at(bytes, e + 24);
  if (!magic) return std::unexpected(magic.error());
  if (*magic != kPe32 && *magic != kPe32Plus) return fail("unknown PE optional header magic " + hex_text(*magic));
  image.signature = static_cast<std::uint32_t>(e);
  image.optional_header = static_cast<std::uint32_t>(e + 24);
  // The directories start 96 bytes into a PE32 optional header and 112 into a PE32+ one; the 24
  // bytes of signature and file header make that 120 and 136. With the signature at 128, a PE32+
  // file has them at 264.
  image.data_directories = static_cast<std::uint32_t>(e + (*magic == kPe32 ? 120 : 136));
  image.section_table = static_cast<std::uint32_t>(e + 24 + *optional_size);
  image.section_count = *sections;
  auto section_alignment = read_u32_at(bytes, image.optional_header + 32ull);
  if (!section_alignment) return std::unexpected(section_alignment.error());
  auto file_alignment = read_u32_at(bytes, image.optional_header + 36ull);
  if (!file_alignment) return std::unexpected(file_alignment.error());
  if (!is_power_of_two(*section_alignment) || !is_power_of_two(*file_alignment))
    return fail("the exe's section alignment is not a power of two");
  image.section_alignment = *section_alignment;
  image.file_alignment = *file_alignment;
  // Must come before the section check below, which reads from image.bytes, and after the reads
  // above, which use bytes.
  image.bytes = std::move(bytes);
  std::size_t last = image.section_count == 0 ? 0 : image.section_count - 1u;
  // The headers lie one after another, so if the last one's fields can be read, the earlier ones
  // can too. With no sections, index 0 is still tried.
  if (auto header = read_section_header(image, last); !header) return std::unexpected(header.error());
  return image;
}

Result<DataDirectory> read_data_directory(const PeImage& image, std::size_t index) {
  // An entry is 8 bytes, address then size: with the directories at 264, index 2 is at 280.
  std::uint64_t pos = image.data_directories + 8ull * index;
  auto address = read_u32_at(image.bytes, pos);
  if (!address) return std::unexpected(address.error());
  auto size = read_u32_at(image.bytes, pos + 4);
  if (!size) return std::unexpected(size.error());
  return DataDirectory{*address, *size};
}

Result<SectionHeader> read_section_header(const PeImage& image, std::size_t index) {
  std::uint64_t pos = image.section_table + kSectionHeaderSize * index;
  SectionHeader h;
  // The order must match the file, where these four fields follow the 8-byte section name.
  std::uint32_t* fields[] = {&h.virtual_size, &h.virtual_address, &h.raw_size, &h.raw_pointer};
  for (int i = 0; i < 4; ++i) {
    auto v = read_u32_at(image.bytes, pos + 8 + 4ull * i);
    if (!v) return std::unexpected(v.error());
    *fields[i] = *v;
  }
  return h;
}

// The first section that holds the address wins. With virtual_address 0x1000 and raw_pointer
// 0x400, address 0x1234 gives 0x634. An address in the headers, ahead of the sections, fails.
Result<std::uint64_t> rva_to_file_position(const PeImage& image, std::uint32_t rva) {
  for (std::size_t i = 0; i < image.section_count; ++i) {
    auto s = read_section_header(image, i);
    if (!s) return std::unexpected(s.error());
    std::uint64_t start = s->virtual_address;
    // Either size can be the larger, as raw data is padded to the file alignment and zero-filled
    // data takes no room in the file. The sum is in 64 bits and cannot wrap.
    std::uint64_t end = start + std::max(s->virtual_size, s->raw_size);
    if (start <= rva && rva < end) return std::uint64_t{rva} - start + s->raw_pointer;
  }
  return fail("address " + hex_text(rva) + " is in no section");
}

}  // namespace hv::play
